/*
 * Answers Windows file, process and identifier calls with direct Linux system calls and fixed
 * buffers. Paths handed in go through linux_path, and most failures come back through
 * set_error_from_errno as a Windows error. Handles are plain numbers: a descriptor plus file_tag
 * for files, values from process_tag up for processes. Two pieces of static state are shared:
 * g_faults, which prepare_faults must fill before a crash, and the argument storage that split
 * fills for CreateProcessW and overwrites on its next run.
 */
#include "platform/crash/crash_safe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/system/fault_injection.h"

extern char** environ;

namespace platform::crash_safe {
namespace {

constexpr int path_capacity = 4096;
// Descriptor 5 becomes handle 0x10005. The offset keeps descriptor 0 from looking like a null
// handle, and process_tag lies far above the file range, so the two kinds cannot be confused.
constexpr std::uintptr_t file_tag = 0x10000;
constexpr std::uintptr_t process_tag = 0x7FFF0000;  // the own process (GetCurrentProcess)

struct fault_answers {
  bool load_dbghelp, load_d3d9, create_process, create_directory, create_crash_log, create_dump, create_guid,
      writer_fault;
};
// All false until prepare_faults runs, so without it no fault is injected.
fault_answers g_faults{};

// A Windows-form or Linux path as a Linux path in out; false when it does not fit.
bool linux_path(LPCWSTR path, char* out) {
  if (to_utf8(path, out, path_capacity) < 0) return false;
  for (char* p = out; *p; ++p)
    if (*p == '\\') *p = '/';
  return true;
}

// A case-sensitive substring search, so a fault subject matches anywhere in the path, folder names
// included.
bool contains(LPCWSTR text, const wchar_t* part) {
  const std::size_t n = std::wcslen(part);
  for (; *text; ++text)
    if (std::wcsncmp(text, part, n) == 0) return true;
  return false;
}

// Any errno not listed here is reported as ERROR_ACCESS_DENIED.
void set_error_from_errno(int e) {
  SetLastError(e == EEXIST ? ERROR_ALREADY_EXISTS
               : e == ENOENT ? ERROR_PATH_NOT_FOUND
               : e == ENOSPC ? ERROR_WRITE_FAULT
                             : ERROR_ACCESS_DENIED);
}

void append_utf8(char*& out, char* end, char32_t c, bool& fits) {
  char bytes[4];
  int n;
  if (c < 0x80) { bytes[0] = static_cast<char>(c); n = 1; }
  else if (c < 0x800) { bytes[0] = static_cast<char>(0xC0 | (c >> 6)); bytes[1] = static_cast<char>(0x80 | (c & 0x3F)); n = 2; }
  else if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    n = 4;
  }
  // Asks for one byte more than the character needs, so the caller can still write its terminator:
  // a two-byte character needs three free bytes. A character that does not fit is left out whole,
  // never cut in the middle.
  if (end - out < n + 1) { fits = false; return; }
  for (int i = 0; i < n; ++i) *out++ = bytes[i];
}

// Splits a command line by the Windows rules into argv (storage of fixed size).
constexpr int max_arguments = 32;
constexpr int argument_capacity = 8192;
char g_argument_storage[argument_capacity];
// The pointers lead into g_argument_storage; the extra element holds the null that execve needs at
// the end.
char* g_argv[max_arguments + 1];

// Fills g_argv with the arguments as UTF-8 and program_path with the program in Linux form. Fails
// on an empty line, more than 32 arguments, or text that overflows the storage or the path buffer.
bool split(LPCWSTR line, char* program_path) {
  char* out = g_argument_storage;
  char* const end = g_argument_storage + argument_capacity;
  int count = 0;
  bool fits = true;
  const wchar_t* p = line;
  while (*p && fits) {
    while (*p == L' ' || *p == L'\t') ++p;
    if (!*p) break;
    if (count == max_arguments) return false;
    g_argv[count++] = out;
    bool quoted = false;
    if (count == 1) {  // the program: quotes off, backslashes literal
      while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
        if (*p == L'"') quoted = !quoted;
        else append_utf8(out, end, static_cast<char32_t>(*p), fits);
        ++p;
      }
    } else {
      while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
        // Backslashes are special only in front of a quote, so they are counted first. Each pair
        // then gives one backslash, and an odd one left over makes the quote literal: three
        // backslashes and a quote give one backslash and a quote character, while two and a quote
        // give one backslash and switch quoting.
        int slashes = 0;
        while (*p == L'\\') { ++slashes; ++p; }
        if (*p == L'"') {
          for (int i = 0; i < slashes / 2; ++i) append_utf8(out, end, U'\\', fits);
          // In a quoted part, a doubled quote gives one quote character and quoting goes on; the
          // extra step there and the shared one below pass both quotes.
          if (slashes % 2) append_utf8(out, end, U'"', fits);
          else if (quoted && p[1] == L'"') { append_utf8(out, end, U'"', fits); ++p; }
          else quoted = !quoted;
          ++p;
        } else {
          for (int i = 0; i < slashes; ++i) append_utf8(out, end, U'\\', fits);
          // The backslashes may have been the end of the argument. Then nothing is copied here and
          // the loop condition ends it.
          if (*p && (quoted || (*p != L' ' && *p != L'\t'))) append_utf8(out, end, static_cast<char32_t>(*p++), fits);
        }
      }
    }
    // append_utf8 leaves room for this terminator, but an empty argument such as "" never calls
    // it, so out can already be at the end.
    if (out >= end) return false;
    *out++ = '\0';
  }
  g_argv[count] = nullptr;
  if (!fits || count == 0) return false;
  std::size_t n = std::strlen(g_argv[0]);
  if (n >= static_cast<std::size_t>(path_capacity)) return false;
  // Copies the terminator too. Only this copy gets forward slashes; g_argv[0] keeps the program as
  // it was written.
  for (std::size_t i = 0; i <= n; ++i) program_path[i] = g_argv[0][i] == '\\' ? '/' : g_argv[0][i];
  return true;
}

}  // namespace

// Each answer is asked for once and kept, so an armed fault hits every later matching call, not
// just the first.
void prepare_faults() {
  g_faults.load_dbghelp = fault::hit("LoadLibraryW", std::wstring_view(L"dbghelp.dll"));
  g_faults.load_d3d9 = fault::hit("LoadLibraryW", std::wstring_view(L"d3d9.dll"));
  g_faults.create_process = fault::hit("CreateProcessW", std::wstring_view(L"-send_dump"));
  g_faults.create_directory = fault::hit("CreateDirectoryW", std::wstring_view(L"reports"));
  g_faults.create_crash_log = fault::hit("CreateFileW", std::wstring_view(L"crash.log"));
  g_faults.create_dump = fault::hit("CreateFileW", std::wstring_view(L".dmp"));
  g_faults.create_guid = fault::hit("CoCreateGuid");
  g_faults.writer_fault = fault::hit("MiniDumpWriteDump");
}

bool writer_fault_armed() { return g_faults.writer_fault; }

bool load_fault_armed(LPCWSTR name) {
  return (same_name(name, L"dbghelp.dll") && g_faults.load_dbghelp) || (same_name(name, L"d3d9.dll") && g_faults.load_d3d9);
}

bool same_name(LPCWSTR a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    wchar_t x = *a >= L'A' && *a <= L'Z' ? *a + 32 : *a;
    if (x != *b) return false;
  }
  // True only if both texts ended together: "d3d9" against "d3d9.dll" stops at the dot and gives
  // false.
  return *a == *b;
}

int to_utf8(const wchar_t* text, char* out, int capacity) {
  char* p = out;
  char* const end = out + capacity;
  bool fits = capacity > 0;
  for (; fits && *text; ++text) {
    char32_t c = static_cast<char32_t>(*text);
    // Surrogates and values beyond Unicode have no UTF-8 form and become U+FFFD, which takes three
    // bytes.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    append_utf8(p, end, c, fits);
  }
  // Terminated even when the text did not fit; out then holds the part before the character that
  // failed.
  if (capacity > 0) *p = '\0';
  return fits ? static_cast<int>(p - out) : -1;
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  char target[path_capacity];
  if (!linux_path(path, target)) { SetLastError(ERROR_PATH_NOT_FOUND); return FALSE; }
  if (g_faults.create_directory && contains(path, L"reports")) { SetLastError(ERROR_ACCESS_DENIED); return FALSE; }
  // Makes one level only: a missing parent gives ERROR_PATH_NOT_FOUND, an existing folder
  // ERROR_ALREADY_EXISTS.
  if (::mkdir(target, 0755) != 0) { set_error_from_errno(errno); return FALSE; }
  return TRUE;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  char target[path_capacity];
  if (!linux_path(path, target) || disposition != CREATE_ALWAYS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if ((g_faults.create_crash_log && contains(path, L"crash.log")) || (g_faults.create_dump && contains(path, L".dmp"))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // A new file in place of whatever has the name: a link there is replaced, never written through.
  if (::unlink(target) != 0 && errno != ENOENT) { set_error_from_errno(errno); return INVALID_HANDLE_VALUE; }
  const int mode = (access & GENERIC_READ) ? O_RDWR : O_WRONLY;
  // O_EXCL makes the open fail if the name reappears after the unlink above, and O_CLOEXEC keeps
  // the file out of a process started later.
  const int fd = ::open(target, mode | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) { set_error_from_errno(errno); return INVALID_HANDLE_VALUE; }
  return reinterpret_cast<HANDLE>(file_tag + static_cast<std::uintptr_t>(fd));
}

int file_descriptor(HANDLE file) {
  const auto value = reinterpret_cast<std::uintptr_t>(file);
  return value >= file_tag && value < file_tag + 0x10000 ? static_cast<int>(value - file_tag) : -1;
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void*) {
  const int fd = file_descriptor(file);
  DWORD done = 0;
  const char* p = static_cast<const char*>(data);
  // write may take only part of the data, so the loop continues from the bytes done and repeats
  // after an interrupting signal. A size of 0 succeeds without any write.
  while (fd >= 0 && done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  if (fd < 0) SetLastError(ERROR_INVALID_HANDLE);
  return fd >= 0 && done == size;
}

BOOL DeleteFileW(LPCWSTR path) {
  char target[path_capacity];
  if (!linux_path(path, target)) { SetLastError(ERROR_PATH_NOT_FOUND); return FALSE; }
  if (::unlink(target) != 0) { set_error_from_errno(errno); return FALSE; }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  char target[path_capacity];
  struct stat info {};
  if (!linux_path(path, target)) { SetLastError(ERROR_PATH_NOT_FOUND); return INVALID_FILE_ATTRIBUTES; }
  if (::stat(target, &info) != 0) { set_error_from_errno(errno); return INVALID_FILE_ATTRIBUTES; }
  return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  char source[path_capacity], target[path_capacity];
  if (!linux_path(from, source) || !linux_path(to, target)) { SetLastError(ERROR_PATH_NOT_FOUND); return FALSE; }
  // RENAME_NOREPLACE has the kernel check and rename in one step, so no file can slip in between;
  // an existing target comes back as ERROR_ALREADY_EXISTS.
  const unsigned int no_replace = (flags & MOVEFILE_REPLACE_EXISTING) ? 0 : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, no_replace) != 0) { set_error_from_errno(errno); return FALSE; }
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  const int fd = file_descriptor(handle);
  if (fd >= 0) return ::close(fd) == 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;  // process handles need no closing
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  char path[path_capacity];
  // readlink adds no terminator, hence the byte held back. A module handle that is not null takes
  // the same failure path as a failed readlink.
  const ssize_t n = module ? -1 : ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0 || size == 0) { SetLastError(ERROR_INVALID_HANDLE); return 0; }
  path[n] = '\0';
  DWORD out = 0;
  for (ssize_t i = 0; i < n && out + 1 < size;) {
    const auto b = static_cast<unsigned char>(path[i]);
    // The lead byte tells how many bytes follow. For 0xC3 0xA9, extra is 1 and c starts as 3; the
    // next byte makes it 3 * 64 + 0x29 = 0xE9.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 0;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra && i + k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(path[i + k]) & 0x3F);
    i += extra + 1;
    buffer[out++] = c == U'/' ? L'\\' : static_cast<wchar_t>(c);
  }
  buffer[out] = L'\0';
  if (out + 1 >= size) { SetLastError(ERROR_INSUFFICIENT_BUFFER); return size; }
  return out;
}

BOOL CreateProcessW(LPCWSTR, LPWSTR command_line, void*, void*, BOOL, DWORD, void*, LPCWSTR, STARTUPINFOW*,
                    PROCESS_INFORMATION* info) {
  char program[path_capacity];
  if (!command_line || !split(command_line, program)) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  if (g_faults.create_process) { SetLastError(ERROR_FILE_NOT_FOUND); return FALSE; }
  int report[2];
  // The pipe tells whether execve worked. Its write end closes on a successful exec, so the parent
  // reads 0 bytes; after a failed one the child sends its errno and the parent reads more than 0.
  if (::pipe2(report, O_CLOEXEC) != 0) { SetLastError(ERROR_NOT_ENOUGH_MEMORY); return FALSE; }
  // _Fork runs no pthread_atfork handlers, which fork would, and those could touch locks or the
  // heap of the crashed process.
  const pid_t pid = ::_Fork();
  if (pid == 0) {
    ::close(report[0]);
    // The signal mask survives execve. Without this reset the new program would start with the
    // signals blocked that the crashing thread blocks.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // No handle inheritance: every descriptor but the standard streams closes on exec.
    constexpr unsigned int close_range_cloexec = 1u << 2;
    // The descriptors are marked, not closed, because report[1] must still carry the error if
    // execve fails. The loop is the fallback for kernels that refuse the call.
    if (::syscall(SYS_close_range, 3u, ~0u, close_range_cloexec) != 0)
      for (int fd = 3; fd < 4096; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execve(program, g_argv, environ);
    // Saved before write can change errno.
    const int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  // The parent's write end is closed by now; while it was open, the read below would never see the
  // end of the pipe. The value read is not passed on: any failed start gives ERROR_FILE_NOT_FOUND.
  int child_error = 0;
  ssize_t n = -1;
  if (pid > 0) {
    do n = ::read(report[0], &child_error, sizeof child_error);
    while (n < 0 && errno == EINTR);
  }
  ::close(report[0]);
  if (pid < 0 || n > 0) { SetLastError(ERROR_FILE_NOT_FOUND); return FALSE; }
  if (info) {
    // Markers, not kernel objects: CloseHandle accepts them, and TerminateProcess refuses them
    // because they differ from GetCurrentProcess.
    info->hProcess = reinterpret_cast<HANDLE>(process_tag + 1);
    info->hThread = reinterpret_cast<HANDLE>(process_tag + 2);
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
  }
  return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(process_tag); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

BOOL TerminateProcess(HANDLE process, UINT exit_code) {
  // _exit runs no exit handlers or static destructors and flushes no stdio buffers.
  if (process != GetCurrentProcess()) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  ::_exit(static_cast<int>(exit_code));
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0xFFFFFFFFu) {
    for (;;) ::pause();
  }
  // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time left back into the same
  // variable, so a signal does not lengthen the sleep.
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

HRESULT CoCreateGuid(GUID* guid) {
  BYTE bytes[16];
  if (g_faults.create_guid) return E_FAIL;
  ssize_t n;
  // GRND_NONBLOCK makes the call fail instead of waiting when the kernel's random pool is not
  // ready yet.
  do n = ::getrandom(bytes, sizeof bytes, GRND_NONBLOCK);
  while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof bytes)) return E_FAIL;
  // Sets the version 4 and variant bits of a random UUID and keeps the other bits: 0xAB becomes
  // 0x4B here, and 0xFF becomes 0xBF in byte 8.
  bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);
  guid->Data1 = static_cast<DWORD>(bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]);
  guid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return S_OK;
}

}  // namespace platform::crash_safe
