// The crash path: handle_crash and its two writers. Nothing here allocates
// memory or calls anything that is not async-signal-safe.

#include <cstring>
#include <ctime>

#include "core/dump/crash_handler.h"
#include "core/dump/crash_path.h"
#include "platform/crash/crash_hooks.h"
#include "platform/crash/crash_modules.h"
#include "platform/crash/crash_safe.h"
#include "platform/crash/d3d9.h"
#include "platform/crash/minidump.h"

namespace core::dump {
namespace cs = platform::crash_safe;

namespace {

// A bounded text of fixed storage.
template <std::size_t N>
struct fixed_text {
  char data[N];
  std::size_t size = 0;
  // Keeps data null-terminated after every add and never stores more than N - 1 characters: text
  // that does not fit is cut off silently.
  void add(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n && size + 1 < N; ++i) data[size++] = text[i];
    data[size] = '\0';
  }
  void add(const char* text) { add(text, std::strlen(text)); }
  // digits is a minimum, not a limit: 0xA with 2 digits becomes 0A, 0x10DE with 1 becomes 10de.
  // The lowest digit is collected first, so the digits are added in reverse; zero still prints one
  // digit because the test follows the first pass.
  void add_hex(std::uintptr_t value, int digits, bool upper) {
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char out[2 * sizeof value];
    int n = 0;
    do {
      out[n++] = alphabet[value & 0xF];
      value >>= 4;
    } while ((value != 0 || n < digits) && n < static_cast<int>(sizeof out));
    while (n > 0) add(&out[--n], 1);
  }
};

// Copies wide texts into out (capacity characters); false when they do not fit.
bool join(wchar_t* out, std::size_t capacity, std::initializer_list<const wchar_t*> parts) {
  std::size_t n = 0;
  for (const wchar_t* part : parts)
    for (; *part; ++part) {
      // One place stays reserved for the null. On false, out is partly filled and has no
      // terminator, so callers must not read it.
      if (n + 1 >= capacity) return false;
      out[n++] = *part;
    }
  out[n] = L'\0';
  return true;
}

// Upper-case digits without braces: 36 characters and the null, which the last loop copies too, so
// out needs room for 37.
void format_guid(const GUID& g, wchar_t* out) {
  fixed_text<40> text;
  text.add_hex(g.Data1, 8, true);
  text.add("-");
  text.add_hex(g.Data2, 4, true);
  text.add("-");
  text.add_hex(g.Data3, 4, true);
  text.add("-");
  for (int i = 0; i < 8; ++i) {
    if (i == 2) text.add("-");
    text.add_hex(g.Data4[i], 2, true);
  }
  for (std::size_t i = 0; i <= text.size; ++i) out[i] = static_cast<wchar_t>(text.data[i]);
}

// "vendor:device description" and a null; the size with the null, 0 when
// the adapter cannot be queried.
ULONG adapter_comment(char* out, std::size_t capacity) {
  ULONG size = 0;
  HMODULE module = cs::LoadLibraryW(L"d3d9.dll");
  if (!module) return 0;
  auto create = reinterpret_cast<IDirect3D9* (*)(UINT)>(cs::GetProcAddress(module, "Direct3DCreate9"));
  if (IDirect3D9* d3d = create ? create(D3D_SDK_VERSION) : nullptr) {
    D3DADAPTER_IDENTIFIER9 id;
    if (SUCCEEDED(d3d->GetAdapterIdentifier(0, 0, &id))) {
      fixed_text<1100> text;
      text.add_hex(id.VendorId, 1, false);
      text.add(":");
      text.add_hex(id.DeviceId, 1, false);
      text.add(" ");
      // Bounded by the field's size, so a description without a null is not read past its end.
      text.add(id.Description, strnlen(id.Description, sizeof id.Description));
      if (text.size + 1 <= capacity) {
        std::memcpy(out, text.data, text.size + 1);
        size = static_cast<ULONG>(text.size + 1);
      }
    }
    // Released before FreeLibrary, because the object's code lives in the module.
    d3d->Release();
  }
  cs::FreeLibrary(module);
  return size;
}

// The dump being written: its final name and the name it has until then.
constexpr std::size_t path_capacity = 4200;
constexpr const wchar_t* writing_suffix = L".writing";
wchar_t g_dump_path[path_capacity];
wchar_t g_writing_path[path_capacity];
// True while g_writing_path names an unfinished file on disk; a second fault uses it to decide
// whether there is something to delete.
bool g_dump_pending = false;

// A complete dump gets its name; an incomplete one (the disk full) goes.
void finish_dump(bool complete) {
  if (!g_dump_pending) return;
  // A complete dump that cannot be renamed is deleted as well, so that the temporary name is not
  // left behind.
  if (!complete || !cs::MoveFileExW(g_writing_path, g_dump_path, cs::MOVEFILE_REPLACE_EXISTING))
    cs::DeleteFileW(g_writing_path);
  g_dump_pending = false;
}

bool create_folder(const wchar_t* path) {
  // CreateDirectoryW makes only the last part of the path, so the parent must exist already.
  return cs::CreateDirectoryW(path, nullptr) || GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS);
}

void start_send_dump() {
  wchar_t module[1024];
  const DWORD n = cs::GetModuleFileNameW(nullptr, module, 1024);
  // A result as large as the buffer means that the path was cut off.
  if (n == 0 || n >= 1024) return;
  // CreateProcessW may write to its command line, so it needs an array of its own. The quotes keep
  // a path with spaces together; they and the switch take 13 characters, which leaves 1009 for the
  // path.
  wchar_t command_line[1023];
  if (!join(command_line, 1023, {L"\"", module, L"\" -send_dump"})) return;
  cs::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  cs::PROCESS_INFORMATION info{};
  if (cs::CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    cs::CloseHandle(info.hProcess);
    cs::CloseHandle(info.hThread);
  }
}

}  // namespace

namespace detail {

void format_ctime(long long t, char* out) {
  // Starts with Thursday because day 0, 1970-01-01, was one.
  static const char* const days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Rounds down for times before 1970 too, so second stays within 0 to 86399: t = -1 gives day -1
  // and second 86399.
  long long day = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  long long second = t - day * 86400;
  const char* weekday = days[((day % 7) + 7) % 7];
  // Civil date from the day number (days since 1970-01-01).
  long long z = day + 719468;
  // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
  // days. For 2000-02-29, day 11016: z is 730484, era 4, doe 146096, yoe 399, doy 365, mp 11, d 29
  // and m 2. January and February belong to the next calendar year, so y is 399 + 1600 + 1 = 2000.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2);
  fixed_text<32> text;
  char two[3] = {0, 0, 0};
  auto two_digits = [&](long long v, char pad) {
    // The pad replaces a missing tens digit: day 5 becomes " 5", hour 7 becomes "07".
    two[0] = v >= 10 ? static_cast<char>('0' + v / 10) : pad;
    two[1] = static_cast<char>('0' + v % 10);
    text.add(two, 2);
  };
  text.add(weekday);
  text.add(" ");
  text.add(months[m - 1]);
  text.add(" ");
  two_digits(d, ' ');
  text.add(" ");
  two_digits(second / 3600, '0');
  text.add(":");
  two_digits(second / 60 % 60, '0');
  text.add(":");
  two_digits(second % 60, '0');
  text.add(" ");
  char year[12];
  int n = 0;
  for (long long v = y; v > 0 && n < 11; v /= 10) year[n++] = static_cast<char>('0' + v % 10);
  while (n > 0) text.add(&year[--n], 1);
  text.add("\n");
  // With a four-digit year this copies 25 characters and the null, the 26 that out must hold.
  std::memcpy(out, text.data, text.size + 1);
}

}  // namespace detail

void crash_handler::handle_crash(EXCEPTION_POINTERS* pointers) {
  // Static, so that it survives a second entry caused by a fault in the code below.
  static bool relaunch_tried = false;  // only the handling thread gets past the claim
  switch (platform::crash::claim_crash()) {
    case platform::crash::claim::first:
      write_minidump(pointers);
      break;
    case platform::crash::claim::again:
      // A fault inside the writers: the dump being written is not complete.
      if (g_dump_pending) cs::DeleteFileW(g_writing_path);
      g_dump_pending = false;
      break;
    case platform::crash::claim::taken:
      platform::crash::park();  // another thread handles the crash and ends the process
  }
  if (send_dump && !relaunch_tried) {
    // Set before the call: if start_send_dump itself faults, the next entry skips it and goes
    // straight to ending the process.
    relaunch_tried = true;
    start_send_dump();
  }
  cs::TerminateProcess(cs::GetCurrentProcess(), 1);
  // Keeps this thread from returning into the faulting code if TerminateProcess comes back.
  for (;;) cs::Sleep(0xFFFFFFFFu);
}

void crash_handler::write_minidump(EXCEPTION_POINTERS* pointers) {
  const detail::crash_path& path = detail::prepared();
  if (path.dump_folder.empty()) return;  // no folder was found: nowhere is ours to write
  HMODULE dbghelp = cs::LoadLibraryW(L"dbghelp.dll");
  if (!dbghelp) return;
  const DWORD attributes = cs::GetFileAttributesW(path.dump_folder.c_str());
  const bool folder_there = attributes != cs::INVALID_FILE_ATTRIBUTES && (attributes & cs::FILE_ATTRIBUTE_DIRECTORY);
  if (!folder_there && !create_folder(path.dump_folder.c_str())) return;
  if (!create_folder(path.reports_folder.c_str())) return;
  write_crash_log();

  GUID guid;
  if (FAILED(cs::CoCreateGuid(&guid))) return;
  wchar_t guid_text[40];
  format_guid(guid, guid_text);
  // The dump is written under a name the upload skips and gets its own name
  // only when complete.
  if (!join(g_dump_path, path_capacity, {path.dump_prefix.c_str(), guid_text, L".dmp"}) ||
      !join(g_writing_path, path_capacity, {g_dump_path, writing_suffix}))
    return;
  HANDLE created = cs::CreateFileW(g_writing_path, cs::GENERIC_WRITE, 0, nullptr, cs::CREATE_ALWAYS,
                                   cs::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return;
  g_dump_pending = true;
  cs::scoped_handle file(created);
  auto write_dump = reinterpret_cast<decltype(&::MiniDumpWriteDump)>(cs::GetProcAddress(dbghelp, "MiniDumpWriteDump"));
  if (!write_dump) {  // an empty dump remains
    file.close();
    finish_dump(true);
    return;
  }
  int type = dump_type == -1 ? 0 : get_dump_type();
  if (type == -1) type = 0;
  static char comment[1100];
  const ULONG comment_size = adapter_comment(comment, sizeof comment);

  MINIDUMP_EXCEPTION_INFORMATION exception{cs::GetCurrentThreadId(), pointers, FALSE};
  MINIDUMP_USER_STREAM stream{CommentStreamA, comment_size, comment};
  MINIDUMP_USER_STREAM_INFORMATION user{1, &stream};
  MINIDUMP_CALLBACK_INFORMATION callback{};
  const BOOL written =
      write_dump(cs::GetCurrentProcess(), cs::GetCurrentProcessId(), file.get(), type, &exception, &user, &callback);
  file.close();
  finish_dump(written);
}

void crash_handler::write_crash_log() {
  const detail::crash_path& path = detail::prepared();
  if (path.dump_folder.empty()) return;
  void* frames[48];
  const WORD count = RtlCaptureStackBackTrace(0, 48, frames, nullptr);
  static fixed_text<4096> text;
  text.size = 0;
  text.add(path.header_lines.c_str(), path.header_lines.size());
  char date[32];
  detail::format_ctime(static_cast<long long>(::time(nullptr)) + path.utc_offset_seconds, date);
  text.add("Date: ");
  text.add(date);
  text.add("\n");
  for (WORD i = 0; i < count; ++i) {
    text.add_hex(reinterpret_cast<std::uintptr_t>(frames[i]), 2 * sizeof(void*), true);
    text.add(";");
  }
  text.add("\n");
  HANDLE created = cs::CreateFileW(path.crash_log.c_str(), cs::GENERIC_READ | cs::GENERIC_WRITE, cs::FILE_SHARE_READ,
                                   nullptr, cs::CREATE_ALWAYS, cs::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return;
  cs::scoped_handle file(created);
  DWORD written = 0;
  cs::WriteFile(file.get(), text.data, static_cast<DWORD>(text.size), &written, nullptr);
}

}  // namespace core::dump
