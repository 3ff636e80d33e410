/*
 * Writes a dump of the running process into an open file, taking what it knows from /proc, cpuid
 * and uname. MiniDumpWriteDump reserves room for the header and directory, and each write_
 * function then appends its data at the end of the file and records it with add_stream. Mappings
 * and threads are collected first in global tables, which the later steps read, so the order of
 * the calls matters. The header and directory go in last, once the streams are known. The state
 * sits in fixed global arrays, so one dump can be in progress at a time.
 */
#include "platform/crash/minidump.h"

#include <cpuid.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/crash/crash_safe.h"

namespace {

// ---- the file format (little endian, packed) ----
#pragma pack(push, 4)
struct location { std::uint32_t size, rva; };
// A location's rva counts bytes from the start of the file, so each block of memory is appended
// before the descriptor that points to it.
struct memory_descriptor { std::uint64_t start; location memory; };
// Has no file position: a reader finds a block by adding up the sizes of those before it, so the
// blocks must follow in descriptor order without gaps.
struct memory_descriptor64 { std::uint64_t start, size; };
struct header {
  std::uint32_t signature, version, stream_count, directory_rva, checksum, time_stamp;
  std::uint64_t flags;
};
struct directory_entry { std::uint32_t type; location where; };
struct thread_entry {
  std::uint32_t id, suspend_count, priority_class, priority;
  std::uint64_t teb;
  memory_descriptor stack;
  location context;
};
struct fixed_file_info { std::uint32_t fields[13]; };
struct module_entry {
  std::uint64_t base;
  std::uint32_t size, checksum, time_stamp, name_rva;
  fixed_file_info version;
  location cv_record, misc_record;
  std::uint64_t reserved0, reserved1;
};
struct exception_entry {
  std::uint32_t code, flags;
  std::uint64_t record, address;
  std::uint32_t parameter_count, unused;
  std::uint64_t parameters[15];
};
struct exception_stream { std::uint32_t thread_id, alignment; exception_entry exception; location context; };
struct thread_name_entry { std::uint32_t thread_id; std::uint64_t name_rva; };
struct system_info {
  std::uint16_t architecture, level, revision;
  std::uint8_t processors, product_type;
  std::uint32_t major, minor, build, platform, csd_version_rva;
  std::uint16_t suite_mask, reserved;
  std::uint32_t vendor[3], version_information, feature_information, amd_extended;
};
#pragma pack(pop)
// These structures are written byte for byte, so their sizes are part of the format. The packing
// to 4 matters: module_entry is 108 bytes here and would be padded to 112 with natural alignment.
static_assert(sizeof(header) == 32 && sizeof(directory_entry) == 12 && sizeof(thread_entry) == 48, "layout");
static_assert(sizeof(module_entry) == 108 && sizeof(exception_stream) == 168 && sizeof(system_info) == 56, "layout");
// Four bytes of id and eight of rva; without the packing the 64-bit field would move to offset 8
// and the entry would grow to 16 bytes.
static_assert(sizeof(thread_name_entry) == 12, "layout");

constexpr std::uint32_t signature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t format_version = 0xA793;
constexpr std::uint32_t thread_list_stream = 3, module_list_stream = 4, memory_list_stream = 5,
                        exception_stream_type = 6, system_info_stream = 7, memory64_list_stream = 9,
                        thread_name_list_stream = 24,
                        linux_maps_stream = 0x47670009;
constexpr std::uint16_t architecture_amd64 = 9;
constexpr std::uint32_t platform_linux = 0x8201;
constexpr std::uint32_t cv_elf_signature = 0x4270454C;  // "LEpB" in the file, the readers' "BpEL" read as a number
constexpr std::uint32_t dump_requested = 0xFFFFFFFF;

// Bounds the stack part of the dump: 512 threads of 256 KiB make at most 128 MiB.
constexpr std::size_t stack_limit = 256 * 1024;
constexpr std::uint64_t full_region_limit = 256ull << 20, full_total_limit = 1ull << 30;
constexpr int max_regions = 8192, max_threads = 512, max_modules = 1024, max_streams = 16;

// ---- fixed storage; the writer runs once, in a crashed process ----
char g_maps[2 << 20];
std::size_t g_maps_size;
// One mapping, covering start up to but not including end. path is an empty string for a mapping
// without a name, so it can be compared without a null test.
struct region {
  std::uint64_t start, end, offset;
  bool readable;
  const char* path;
};
region g_regions[max_regions];
int g_region_count;
pid_t g_threads[max_threads];
int g_thread_count;
// Kept after write_threads because write_memory_list repeats the stack descriptors found here.
thread_entry g_thread_entries[max_threads];
thread_name_entry g_thread_names[max_threads];
module_entry g_modules[max_modules];
directory_entry g_directory[max_streams];
int g_stream_count;
// One page is enough, since append_memory handles no more than one page at a time.
alignas(4096) const char g_zeros[4096] = {};

// Positioned output on a descriptor it does not own. pos is the end of the data handed out so far;
// put writes anywhere without moving it, which lets reserved space be filled later.
struct writer {
  int fd;
  std::uint64_t pos = 0;
  // Turns false at the first failed write and stays so. Later writes then do nothing while pos
  // still advances, so callers need no checks of their own and the result is tested once at the
  // end.
  bool ok = true;

  void put(std::uint64_t at, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (ok && size > 0) {
      // May write less than asked, so the loop continues with the rest. pwrite also leaves the
      // descriptor's own file offset alone.
      const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) { ok = false; break; }
      p += n; at += static_cast<std::uint64_t>(n); size -= static_cast<std::size_t>(n);
    }
  }
  std::uint32_t append(const void* data, std::size_t size) {
    const auto at = static_cast<std::uint32_t>(pos);
    put(pos, data, size);
    pos += size;
    return at;
  }
  // Moves the end without writing. The gap is filled by a later put, as for a string's length or
  // the header.
  std::uint32_t reserve(std::size_t size) {
    const auto at = static_cast<std::uint32_t>(pos);
    pos += size;
    return at;
  }
  // Copies process memory; a page that cannot be read is written as zeros.
  std::uint32_t append_memory(std::uint64_t address, std::uint64_t size) {
    const auto at = static_cast<std::uint32_t>(pos);
    std::uint64_t done = 0;
    while (ok && done < size) {
      // Stops each piece at a page boundary, so that one unreadable page does not cost its
      // neighbours. For address 0x1FF8, page_end is 0x2000 and the first chunk is 8 bytes.
      const std::uint64_t page_end = ((address + done) | 4095) + 1;
      std::uint64_t chunk = page_end - (address + done);
      if (chunk > size - done) chunk = size - done;
      // A raw system call: the kernel reads the memory and reports EFAULT for a
      // page it cannot, and no sanitizer interposes on memory it never wrote.
      const auto n = static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, address + done, chunk, static_cast<off_t>(pos + done)));
      if (n < 0 && errno == EINTR) continue;
      // The error may lie in the memory or in the file. Writing zeros to the same place tells them
      // apart: if that fails too, put clears ok and the loop ends.
      if (n <= 0) put(pos + done, g_zeros, chunk);
      // After a short write only the n bytes count, and the next round tries the rest of the page.
      done += n > 0 ? static_cast<std::uint64_t>(n) : chunk;
    }
    // The block takes its full size whatever could be read, so the descriptors' sizes and the
    // positions after it stay right.
    pos += size;
    return at;
  }
  void add_stream(std::uint32_t type, std::uint32_t rva, std::uint32_t size) {
    // An entry past the sixteenth is dropped; its data stays in the file, but nothing points to
    // it.
    if (g_stream_count < max_streams) g_directory[g_stream_count++] = {type, {size, rva}};
  }
};

// Reads lower-case hex digits, with or without 0x, and leaves p on the first character that is not
// one; without digits the result is 0.
std::uint64_t parse_hex(const char*& p) {
  std::uint64_t v = 0;
  if (p[0] == '0' && p[1] == 'x') p += 2;
  for (;; ++p) {
    const char c = *p;
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return v;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
}

std::uint64_t parse_dec(const char*& p) {
  std::uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<std::uint64_t>(*p - '0');
  return v;
}

// Reads until end of file or until the buffer is full, one call after another, because files in
// /proc can come in pieces. One byte is held back for the terminator, so longer content is cut. An
// open failure gives 0, like an empty file.
std::size_t read_whole(const char* path, char* out, std::size_t capacity) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t size = 0;
  while (size + 1 < capacity) {
    const ssize_t n = ::read(fd, out + size, capacity - 1 - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out[size] = '\0';
  return size;
}

// /proc/self/maps into g_regions (paths point into g_maps, which the parse terminates).
void read_maps() {
  g_maps_size = read_whole("/proc/self/maps", g_maps, sizeof g_maps);
  g_region_count = 0;
}

// Splits lines of the form "start-end perms offset device inode path" in place, replacing each
// newline with a terminator. Mappings beyond max_regions are ignored.
void parse_maps() {
  char* p = g_maps;
  char* const end = g_maps + g_maps_size;
  while (p < end && g_region_count < max_regions) {
    char* line_end = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    // A last line without a newline ends at end, which is still inside g_maps because read_whole
    // kept a byte free.
    if (!line_end) line_end = end;
    *line_end = '\0';
    const char* q = p;
    region r{};
    r.start = parse_hex(q);
    if (*q == '-') ++q;
    r.end = parse_hex(q);
    while (*q == ' ') ++q;
    r.readable = *q == 'r';
    while (*q && *q != ' ') ++q;
    while (*q == ' ') ++q;
    r.offset = parse_hex(q);
    for (int field = 0; field < 2; ++field) {  // device, inode
      while (*q == ' ') ++q;
      while (*q && *q != ' ') ++q;
    }
    while (*q == ' ') ++q;
    // Taken to the end of the line, not to the next space, so a path with spaces stays whole.
    r.path = q;
    g_regions[g_region_count++] = r;
    p = line_end + 1;
  }
}

const region* region_of(std::uint64_t address) {
  for (int i = 0; i < g_region_count; ++i)
    if (address >= g_regions[i].start && address < g_regions[i].end) return &g_regions[i];
  return nullptr;
}

void read_threads() {
  g_thread_count = 0;
  const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Static, so that 64 KiB are not taken from the stack of a crashed thread, which may have little
  // left.
  alignas(8) static char entries[64 * 1024];
  for (;;) {
    // The directory is read by system call because opendir would allocate memory.
    const long n = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const char* entry = entries + at;
      std::uint16_t length;
      // In the kernel's directory record the length is at byte 16 and the name at byte 19. The
      // length leads to the next record.
      std::memcpy(&length, entry + 16, sizeof length);
      const char* name = entry + 19;
      // Skips "." and "..", the entries that are not thread ids.
      if (name[0] >= '0' && name[0] <= '9' && g_thread_count < max_threads) {
        const char* q = name;
        g_threads[g_thread_count++] = static_cast<pid_t>(parse_dec(q));
      }
      at += length;
    }
  }
  ::close(fd);
}

// "/proc/self/task/<tid>/<leaf>" into path (64 bytes).
void task_file(pid_t tid, const char* leaf, char* path) {
  // Copies 16 characters and the terminator, which strlen needs below.
  std::memcpy(path, "/proc/self/task/", 17);
  char digits[16];
  int n = 0;
  // The digits come out last first, 1234 as 4, 3, 2, 1, and are copied back in reverse.
  for (pid_t v = tid; v > 0 && n < 15; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  std::size_t len = std::strlen(path);
  while (n > 0) path[len++] = digits[--n];
  path[len++] = '/';
  const std::size_t leaf_size = std::strlen(leaf);
  std::memcpy(path + len, leaf, leaf_size + 1);
}

// The stack and instruction pointer of a thread blocked in the kernel; false
// for a running thread.
bool blocked_registers(pid_t tid, std::uint64_t& sp, std::uint64_t& pc) {
  char path[64];
  task_file(tid, "syscall", path);
  char text[256];
  // The file of a running thread holds the word "running", hence the test for 'r'.
  if (read_whole(path, text, sizeof text) == 0 || text[0] == 'r') return false;
  const char* words[9];
  int count = 0;
  for (const char* q = text; *q && count < 9;) {
    while (*q == ' ') ++q;
    if (!*q || *q == '\n') break;
    words[count++] = q;
    while (*q && *q != ' ' && *q != '\n') ++q;
  }
  // A thread blocked in a system call shows nine words: the number, six arguments, stack pointer
  // and instruction pointer. One blocked elsewhere shows -1 and the two pointers. In both cases
  // the pointers are the last two, so they are counted from the end.
  if (count < 3) return false;
  const char* s = words[count - 2];
  const char* c = words[count - 1];
  sp = parse_hex(s);
  pc = parse_hex(c);
  return sp != 0;
}

// Saves the stack from just below sp towards the end of its mapping and describes it in out. When
// sp is in no known mapping, out stays zero, and write_memory_list skips a stack of size 0.
std::uint32_t append_stack(writer& w, std::uint64_t sp, memory_descriptor& out) {
  out = {};
  const region* r = region_of(sp);
  if (!r) return 0;
  std::uint64_t start = sp >= r->start + 128 ? sp - 128 : r->start;  // the red zone below the pointer
  // Rounds down to 16 bytes: sp 0x7ffe1238 less 128 is 0x7ffe11b8, which becomes 0x7ffe11b0.
  start &= ~std::uint64_t{15};
  if (start < r->start) start = r->start;
  std::uint64_t end = r->end;
  // Cuts at the high end, which keeps the innermost frames, those nearest the stack pointer.
  if (end - start > stack_limit) end = start + stack_limit;
  out.start = start;
  out.memory.size = static_cast<std::uint32_t>(end - start);
  out.memory.rva = w.append_memory(start, end - start);
  return out.memory.size;
}

// Appends each thread's context and stack first and the table of entries afterwards, because the
// entries need the positions and must lie next to each other behind their count.
void write_threads(writer& w, const MINIDUMP_EXCEPTION_INFORMATION* exception) {
  for (int i = 0; i < g_thread_count; ++i) {
    thread_entry& t = g_thread_entries[i];
    t = {};
    t.id = static_cast<std::uint32_t>(g_threads[i]);
    CONTEXT context;
    std::memset(&context, 0, sizeof context);
    // The thread named by the exception gets the registers saved at the crash, not those it has
    // now while the crash is being handled.
    if (exception && exception->ExceptionPointers && exception->ExceptionPointers->ContextRecord &&
        exception->ThreadId == t.id) {
      context = *exception->ExceptionPointers->ContextRecord;
    } else {
      std::uint64_t sp = 0, pc = 0;
      if (blocked_registers(g_threads[i], sp, pc)) {
        // Tells readers that only the control registers were filled in, so they do not take the
        // zeros in the others for real values.
        context.ContextFlags = CONTEXT_CONTROL;
        context.Rsp = sp;
        context.Rip = pc;
      } else {
        // Names the processor but no group of registers. Rsp stays 0, so no stack is saved for
        // this thread.
        context.ContextFlags = CONTEXT_AMD64;
      }
    }
    t.context = {static_cast<std::uint32_t>(sizeof context), w.append(&context, sizeof context)};
    if (context.Rsp) append_stack(w, context.Rsp, t.stack);
  }
  const std::uint32_t count = static_cast<std::uint32_t>(g_thread_count);
  const std::uint32_t at = w.append(&count, sizeof count);
  w.append(g_thread_entries, sizeof(thread_entry) * static_cast<std::size_t>(g_thread_count));
  w.add_stream(thread_list_stream, at, static_cast<std::uint32_t>(w.pos - at));
}

// Must follow write_threads. It writes only descriptors, which point to the stack bytes already in
// the file, so nothing is stored twice.
void write_memory_list(writer& w) {
  std::uint32_t count = 0;
  for (int i = 0; i < g_thread_count; ++i) count += g_thread_entries[i].stack.memory.size ? 1 : 0;
  const std::uint32_t at = w.append(&count, sizeof count);
  for (int i = 0; i < g_thread_count; ++i)
    if (g_thread_entries[i].stack.memory.size) w.append(&g_thread_entries[i].stack, sizeof(memory_descriptor));
  w.add_stream(memory_list_stream, at, static_cast<std::uint32_t>(w.pos - at));
}

std::uint32_t append_string(writer& w, const char* utf8);

// Each thread's name as the kernel keeps it (/proc/self/task/<tid>/comm).
void write_thread_names(writer& w) {
  for (int i = 0; i < g_thread_count; ++i) {
    char path[64], name[32];
    task_file(g_threads[i], "comm", path);
    // The kernel ends the name with a newline, which is removed before the conversion.
    const std::size_t size = read_whole(path, name, sizeof name);
    if (size > 0 && name[size - 1] == '\n') name[size - 1] = '\0';
    // append_string writes to the file at once, so the entries are gathered in g_thread_names and
    // written together after the last string.
    g_thread_names[i] = {static_cast<std::uint32_t>(g_threads[i]), append_string(w, name)};
  }
  const std::uint32_t count = static_cast<std::uint32_t>(g_thread_count);
  const std::uint32_t at = w.append(&count, sizeof count);
  w.append(g_thread_names, sizeof(thread_name_entry) * static_cast<std::size_t>(g_thread_count));
  w.add_stream(thread_name_list_stream, at, static_cast<std::uint32_t>(w.pos - at));
}

// Copies through the kernel, so a bad address makes the call fail where a plain read would raise a
// second fault. A partial copy counts as failure.
bool read_own(std::uint64_t address, void* out, std::size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// The GNU build id of the ELF image mapped at base; its length, 0 when none.
std::size_t build_id(std::uint64_t base, std::uint8_t* out, std::size_t capacity) {
  Elf64_Ehdr eh;
  if (!read_own(base, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return 0;
  std::uint64_t bias = base, first_load = ~std::uint64_t{0};
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!read_own(base + eh.e_phoff + static_cast<std::uint64_t>(i) * sizeof ph, &ph, sizeof ph)) return 0;
    if (ph.p_type == PT_LOAD && ph.p_vaddr < first_load) first_load = ph.p_vaddr;
  }
  // The difference between the addresses in the ELF file and those in memory. An image linked at 0
  // and mapped at base has bias base; one linked at 0x400000 and mapped there has bias 0.
  if (first_load != ~std::uint64_t{0}) bias = base - (first_load & ~std::uint64_t{4095});
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!read_own(base + eh.e_phoff + static_cast<std::uint64_t>(i) * sizeof ph, &ph, sizeof ph)) return 0;
    if (ph.p_type != PT_NOTE) continue;
    std::uint8_t notes[1024];
    // Looks at no more than the first 1024 bytes of a note segment.
    const std::size_t size = ph.p_memsz < sizeof notes ? ph.p_memsz : sizeof notes;
    if (!read_own(bias + ph.p_vaddr, notes, size)) continue;
    for (std::size_t at = 0; at + sizeof(Elf64_Nhdr) <= size;) {
      Elf64_Nhdr nh;
      std::memcpy(&nh, notes + at, sizeof nh);
      // Name and descriptor are each padded to 4 bytes. With the name "GNU" (4 bytes with its
      // terminator) and a 20-byte id, the descriptor starts 16 bytes into the note and the next
      // note at 36.
      const std::size_t name_at = at + sizeof nh, desc_at = name_at + ((nh.n_namesz + 3) & ~3u);
      // A note that runs past the bytes read ends the search in this segment, before its name or
      // descriptor is touched.
      if (desc_at + nh.n_descsz > size) break;
      if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && std::memcmp(notes + name_at, "GNU", 4) == 0) {
        const std::size_t n = nh.n_descsz < capacity ? nh.n_descsz : capacity;
        std::memcpy(out, notes + desc_at, n);
        return n;
      }
      at = desc_at + ((nh.n_descsz + 3) & ~3u);
    }
  }
  return 0;
}

// Appends a minidump string: its length in bytes, the UTF-16 units and a terminator that the
// length leaves out. "abc" gets length 6 and takes 12 bytes in the file.
std::uint32_t append_string(writer& w, const char* utf8) {
  // UTF-8 to UTF-16 in pieces, behind the length field.
  const std::uint32_t at = w.reserve(4);
  std::uint32_t bytes = 0;
  std::uint16_t units[256];
  int n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
    char32_t c = *p++;
    // The number of continuation bytes the lead byte announces. A byte that is no valid lead gets
    // 0 and is passed on as a character of its own value.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 0;
    c = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // Also stops at the terminator, so a sequence cut off at the end does not read past the
    // string.
    for (int k = 0; k < extra && *p; ++k) c = (c << 6) | (*p++ & 0x3F);
    if (c >= 0x10000) {
      // Characters above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
      // 0xD83D and 0xDE00.
      units[n++] = static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      units[n++] = static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units[n++] = static_cast<std::uint16_t>(c);
    }
    // One character adds at most two units, so flushing at 254 keeps n within the 256.
    if (n >= 254) { w.append(units, static_cast<std::size_t>(n) * 2); bytes += static_cast<std::uint32_t>(n) * 2; n = 0; }
  }
  w.append(units, static_cast<std::size_t>(n) * 2);
  bytes += static_cast<std::uint32_t>(n) * 2;
  const std::uint16_t terminator = 0;
  w.append(&terminator, 2);
  // Only now is the length known; it goes into the four bytes reserved at the start.
  w.put(at, &bytes, 4);
  return at;
}

// Finds the loaded images by their first mapping: an absolute path, offset 0 and readable. Names
// and build ids are appended during the loop and the table after it.
void write_modules(writer& w) {
  int count = 0;
  for (int i = 0; i < g_region_count && count < max_modules; ++i) {
    const region& r = g_regions[i];
    if (r.path[0] != '/' || r.offset != 0 || !r.readable) continue;
    // With count above 0, i is at least 1, so i - 1 is a valid index.
    if (count > 0 && std::strcmp(g_regions[i - 1].path, r.path) == 0) continue;  // a later piece of one image
    std::uint64_t end = r.end;
    // The image reaches to the end of the last mapping in the unbroken run with the same path.
    // Pieces at 0x1000-0x2000 and 0x2000-0x6000 give a size of 0x5000.
    for (int k = i + 1; k < g_region_count && std::strcmp(g_regions[k].path, r.path) == 0; ++k) end = g_regions[k].end;
    std::uint8_t id[64];
    const std::size_t id_size = build_id(r.start, id, sizeof id);
    Elf64_Ehdr probe;
    // An image may be without a build id, so a missing id alone does not rule it out; the ELF
    // magic decides.
    if (!id_size && (!read_own(r.start, &probe, sizeof probe) || std::memcmp(probe.e_ident, ELFMAG, SELFMAG) != 0))
      continue;  // not an executable image (fonts, data files)
    module_entry& m = g_modules[count++];
    m = {};
    m.base = r.start;
    m.size = static_cast<std::uint32_t>(end - r.start);
    m.name_rva = append_string(w, r.path);
    if (id_size) {  // without a build id the readers can name no symbol file: no record
      const std::uint32_t cv_at = w.append(&cv_elf_signature, 4);
      w.append(id, id_size);
      // The record is the signature followed by the raw id, so a 20-byte id gives 24.
      m.cv_record = {static_cast<std::uint32_t>(4 + id_size), cv_at};
    }
  }
  const std::uint32_t n = static_cast<std::uint32_t>(count);
  const std::uint32_t at = w.append(&n, 4);
  w.append(g_modules, sizeof(module_entry) * static_cast<std::size_t>(count));
  w.add_stream(module_list_stream, at, static_cast<std::uint32_t>(w.pos - at));
}

void write_exception(writer& w, const MINIDUMP_EXCEPTION_INFORMATION& info) {
  exception_stream s{};
  s.thread_id = info.ThreadId;
  const EXCEPTION_RECORD* record = info.ExceptionPointers ? info.ExceptionPointers->ExceptionRecord : nullptr;
  const platform::crash::signal_state& sig = platform::crash::current_signal();
  if (record) {
    s.exception.address = reinterpret_cast<std::uint64_t>(record->ExceptionAddress);
    // The entry has room for 15 parameters, so a larger count is limited before the copy.
    s.exception.parameter_count = record->NumberParameters > 15 ? 15 : record->NumberParameters;
    for (std::uint32_t i = 0; i < s.exception.parameter_count; ++i) s.exception.parameters[i] = record->ExceptionInformation[i];
  }
  // A signal being handled takes precedence over the code and flags in the record; the parameters
  // still come from the record.
  if (sig.number != 0) {
    s.exception.code = static_cast<std::uint32_t>(sig.number);
    s.exception.flags = static_cast<std::uint32_t>(sig.code);
    // A fault the kernel raised is reported at its address (the faulting data
    // address of SIGSEGV and SIGBUS, the instruction of SIGFPE and SIGILL).
    if (sig.code > 0 && (sig.number == SIGSEGV || sig.number == SIGBUS || sig.number == SIGFPE || sig.number == SIGILL))
      s.exception.address = sig.address;
  } else {
    // Without a signal, a missing record or a code of 0 is reported as a requested dump.
    s.exception.code = record && record->ExceptionCode ? record->ExceptionCode : dump_requested;
    s.exception.flags = record ? record->ExceptionFlags : 0;
  }
  // The context is appended before the stream that points to it; without one, the location stays
  // zero.
  if (info.ExceptionPointers && info.ExceptionPointers->ContextRecord)
    s.context = {static_cast<std::uint32_t>(sizeof(CONTEXT)), w.append(info.ExceptionPointers->ContextRecord, sizeof(CONTEXT))};
  const std::uint32_t at = w.append(&s, sizeof s);
  w.add_stream(exception_stream_type, at, sizeof s);
}

void write_system_info(writer& w) {
  system_info s{};
  s.architecture = architecture_amd64;
  s.product_type = 1;
  s.platform = platform_linux;
  std::uint64_t mask[16] = {};
  // The raw call returns the number of bytes it filled in. On failure got / 8 is 0 and no
  // processor is counted. The mask holds 1024 processors.
  const long got = ::syscall(SYS_sched_getaffinity, 0, sizeof mask, mask);
  int processors = 0;
  for (long i = 0; i < got / 8; ++i) processors += __builtin_popcountll(mask[i]);
  s.processors = static_cast<std::uint8_t>(processors > 255 ? 255 : processors);
  unsigned int a = 0, b = 0, c = 0, d = 0;
  // The vendor text is spread over ebx, edx and ecx in that order: "Genu", "ineI", "ntel".
  if (__get_cpuid(0, &a, &b, &c, &d)) { s.vendor[0] = b; s.vendor[1] = d; s.vendor[2] = c; }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    s.version_information = a;
    s.feature_information = d;
    s.level = static_cast<std::uint16_t>(((a >> 8) & 0xF) + ((a >> 20) & 0xFF));
    // The model with its extended bits, which count for families 6 and 15.
    const unsigned int family = (a >> 8) & 0xF;
    unsigned int model = (a >> 4) & 0xF;
    if (family == 0x6 || family == 0xF) model |= ((a >> 16) & 0xF) << 4;
    // Model in the high byte, stepping in the low one: 0x000906EA has family 6, model 0x9E and
    // stepping 0xA, so the revision is 0x9E0A.
    s.revision = static_cast<std::uint16_t>(model << 8 | (a & 0xF));
  }
  utsname u{};
  char csd[sizeof u.release + sizeof u.version + sizeof u.machine + 4] = {};
  if (::uname(&u) == 0) {
    const char* q = u.release;
    // parse_dec stops at the first character that is no digit, so "6.8.0-45-generic" gives 6, 8
    // and 0.
    s.major = static_cast<std::uint32_t>(parse_dec(q));
    if (*q == '.') ++q;
    s.minor = static_cast<std::uint32_t>(parse_dec(q));
    if (*q == '.') ++q;
    s.build = static_cast<std::uint32_t>(parse_dec(q));
    std::size_t n = 0;
    const char* parts[] = {u.release, " ", u.version, " ", u.machine};
    for (const char* part : parts)
      for (const char* p = part; *p && n + 1 < sizeof csd; ++p) csd[n++] = *p;
  }
  s.csd_version_rva = append_string(w, csd);
  const std::uint32_t at = w.append(&s, sizeof s);
  w.add_stream(system_info_stream, at, sizeof s);
}

bool dumpable(const region& r) {
  if (!r.readable || r.end - r.start > full_region_limit) return false;
  return std::strncmp(r.path, "/dev/", 5) != 0 && std::strcmp(r.path, "[vvar]") != 0 &&
         std::strcmp(r.path, "[vsyscall]") != 0;
}

// Calls f for each mapping the full-memory list takes, in order, as long as
// the total stays within the limit.
template <typename F>
void for_each_full_region(F&& f) {
  std::uint64_t total = 0;
  for (int i = 0; i < g_region_count; ++i) {
    const region& r = g_regions[i];
    // A mapping that does not fit is passed over and the search goes on: after 900 MiB, one of 200
    // MiB is left out but a later one of 100 MiB is still taken.
    if (!dumpable(r) || total + (r.end - r.start) > full_total_limit) continue;
    total += r.end - r.start;
    f(r);
  }
}

// Walks the mappings three times, to count, describe and copy them. The choice depends only on
// g_regions, which must not change in between, or the count, descriptors and memory would
// disagree.
void write_full_memory(writer& w) {
  std::uint64_t count = 0;
  for_each_full_region([&](const region&) { ++count; });
  const std::uint32_t at = w.reserve(16);
  for_each_full_region([&](const region& r) {
    const memory_descriptor64 d{r.start, r.end - r.start};
    w.append(&d, sizeof d);
  });
  // The second value is where the memory begins, directly after the last descriptor.
  const std::uint64_t head[2] = {count, w.pos};
  w.put(at, head, sizeof head);
  // Taken before the memory is appended: the stream covers only the head and descriptors, 64 bytes
  // for three mappings.
  const std::uint32_t size = static_cast<std::uint32_t>(w.pos - at);
  for_each_full_region([&](const region& r) { w.append_memory(r.start, r.end - r.start); });
  w.add_stream(memory64_list_stream, at, size);
}

}  // namespace

BOOL MiniDumpWriteDump(HANDLE process, DWORD, HANDLE file, MINIDUMP_TYPE type,
                       const MINIDUMP_EXCEPTION_INFORMATION* exception, const MINIDUMP_USER_STREAM_INFORMATION* user,
                       const MINIDUMP_CALLBACK_INFORMATION*) {
  const int fd = platform::crash_safe::file_descriptor(file);
  if (fd < 0 || process != platform::crash_safe::GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  writer w{fd};
  g_stream_count = 0;
  // Room for the full directory, 32 + 16 * 12 = 224 bytes, so the first data starts at 224 however
  // many streams follow.
  w.reserve(sizeof(header) + sizeof(directory_entry) * max_streams);

  read_maps();
  const std::uint32_t maps_at = w.append(g_maps, g_maps_size);
  w.add_stream(linux_maps_stream, maps_at, static_cast<std::uint32_t>(g_maps_size));
  // Must come after the append above, because it overwrites the newlines in g_maps.
  parse_maps();
  read_threads();

  write_system_info(w);
  write_threads(w, exception);
  write_thread_names(w);
  write_memory_list(w);
  write_modules(w);
  if (platform::crash_safe::writer_fault_armed()) __builtin_trap();  // tests only: a fault halfway
  if (exception) write_exception(w, *exception);
  for (ULONG i = 0; user && i < user->UserStreamCount; ++i) {
    const MINIDUMP_USER_STREAM& s = user->UserStreamArray[i];
    // A null buffer still gets its directory entry, with size 0.
    const std::uint32_t at = w.append(s.Buffer, s.Buffer ? s.BufferSize : 0);
    w.add_stream(s.Type, at, s.Buffer ? s.BufferSize : 0);
  }
  if (type & MiniDumpWithFullMemory) write_full_memory(w);

  header h{signature, format_version, static_cast<std::uint32_t>(g_stream_count), sizeof(header), 0,
           static_cast<std::uint32_t>(::time(nullptr)), static_cast<std::uint64_t>(type)};
  // Written near the end, so a dump broken off before this point has no signature and is not taken
  // for a complete one.
  w.put(0, &h, sizeof h);
  w.put(sizeof h, g_directory, sizeof(directory_entry) * static_cast<std::size_t>(g_stream_count));
  if (!w.ok) SetLastError(ERROR_WRITE_FAULT);
  return w.ok;
}
