#include "core/dump/crash_handler.h"

#include <signal.h>

#include <ctime>
#include <limits>
#include <optional>
#include <sstream>

#include "config/version_info.h"
#include "core/dump/crash_path.h"
#include "platform/crash/crash_safe.h"
#include "platform/files/files.h"
#include "platform/system/local_time.h"
#include "platform/system/own_file_read.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace core::dump {

std::string crash_handler::product_name;
std::string crash_handler::os_name = "Windows";
std::wstring crash_handler::dump_folder;
bool crash_handler::send_dump = false;
bool crash_handler::disabled = false;
// Here -1 means the settings file has not been read yet, unlike the -1 from get_dump_type, which
// means dumps are off.
int crash_handler::dump_type = -1;

namespace detail {

crash_path& prepared() {
  // Constructed on the first call, which prepare_crash_path makes before the hooks are installed,
  // so a hook does not trigger the construction.
  static crash_path path;
  return path;
}

}  // namespace detail

crash_handler::crash_handler(const char* name, std::size_t length, const std::wstring& folder) {
  send_dump = false;
  product_name.assign(name, length);
  dump_folder = folder;
  // Runs last because it reads the name and folder stored above. The constructor installs no
  // hooks; that takes separate calls.
  prepare_crash_path();
}

crash_handler::~crash_handler() = default;

void crash_handler::prepare_crash_path() {
  detail::crash_path& p = detail::prepared();
  p.dump_folder = dump_folder;
  p.reports_folder = get_reports_folder() + L"\\";
  p.crash_log = get_crash_log_path();
  p.dump_prefix = p.reports_folder + platform::from_utf8(product_name) + L"_";
  p.header_lines = "Package: " + product_name + "\nVersion: " + config::build_version_text + "\nOS: " + os_name +
                   "\nManufacturer: MS\nModel: " + config::version_info().to_string() + "\n";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // _mkgmtime reads the local clock fields as if they were UTC, so the difference is the zone
  // offset. At UTC+2, 12:00 UTC becomes 14:00 local and yields 7200. If the conversion fails, the
  // earlier offset stays.
  if (localtime_s(&local, &now) == 0) p.utc_offset_seconds = static_cast<long>(_mkgmtime(&local) - now);
}

void crash_handler::set_process_exception_handlers() {
  // With dumps off no hook is installed, and the previous handlers stay in place.
  if (get_dump_type() == -1) return;
  // The texts must be complete before the first hook is live, since a crash can come right after.
  prepare_crash_path();
  platform::crash_safe::prepare_faults();
  SetUnhandledExceptionFilter(crash_exception_filter);
  _set_purecall_handler(on_pure_call);
  _set_new_handler(on_new_failure);
  _set_invalid_parameter_handler(on_invalid_parameter);
  // The second argument is the mask, so only the fault reporting bit changes and the abort message
  // setting is kept.
  _set_abort_behavior(_CALL_REPORTFAULT, _CALL_REPORTFAULT);
  platform::crt::signal(SIGABRT, on_sigabrt);
  platform::crt::signal(SIGINT, on_sigint);
  platform::crt::signal(SIGTERM, on_sigterm);
}

void crash_handler::set_thread_exception_handlers() {
  if (get_dump_type() == -1) return;
  // The Microsoft runtime keeps this handler and those of the three signals below per thread, so
  // every thread that wants them has to make this call itself.
  set_unexpected(on_unexpected);
  platform::crt::signal(SIGFPE, on_sigfpe);
  platform::crt::signal(SIGILL, on_sigill);
  platform::crt::signal(SIGSEGV, on_sigsegv);
}

void crash_handler::enable_send_dump() { send_dump = true; }
void crash_handler::set_crash_handler_disabled(bool value) { disabled = value; }

int crash_handler::get_dump_type() {
  if (dump_type == -1) {
    // Read only from a folder that was found; a file that cannot be read as
    // a settings file counts as missing. The number is read from the file's
    // first bytes, whatever its length.
    dump_type = 1;
    std::string text;
    bool whole = false;
    const std::optional<std::string> folder = platform::from_windows_path(dump_folder);
    if (folder && !folder->empty() &&
        platform::read_own_setting(*folder + "/settings/dump_type.txt", platform::settings_file_limit, text,
                                   whole) == platform::own_file_read::ok) {
      std::istringstream file(text);
      read_dump_type(file);
      // An extraction that ran into the end of a start cut at the bound (all
      // blanks, or a number going on) has not seen the number: unreadable.
      if (!whole && file.eof()) dump_type = 1;
    }
  }
  switch (dump_type) {
    case 0: return -1;
    case 2: return 2;  // full memory
    default: return 0;  // normal
  }
}

bool crash_handler::is_dump_enabled() { return get_dump_type() != -1; }

std::istream& crash_handler::read_dump_type(std::istream& stream) {
  int value = 1;
  stream >> value;
  // A failed extraction reads as 0 (an empty stream included); one out of
  // range keeps the limit it stored.
  if (stream.fail() && value != std::numeric_limits<int>::max() && value != std::numeric_limits<int>::min())
    value = 0;
  // Text such as "abc" or an empty file stores 0 and so turns dumps off, while 99999999999 stores
  // the int maximum and gives a normal dump.
  dump_type = value;
  return stream;
}

void crash_handler::reset_dump_type_for_tests() { dump_type = -1; }

void crash_handler::set_product_name(const std::string& name) {
  product_name = name;
  prepare_crash_path();
}
void crash_handler::set_product_name(const char* name, std::size_t length) {
  product_name.assign(name, length);
  prepare_crash_path();
}
void crash_handler::set_os_name(const std::string& name) {
  os_name = name;
  prepare_crash_path();
}
std::string crash_handler::get_os_name() { return os_name; }

std::wstring crash_handler::get_dump_folder() { return dump_folder; }
std::wstring crash_handler::get_reports_folder() { return dump_folder + L"\\reports"; }
std::wstring crash_handler::get_crash_log_path() { return get_reports_folder() + L"\\crash.log"; }

bool crash_handler::folder_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- the hooks ----

LONG crash_handler::crash_exception_filter(EXCEPTION_POINTERS* pointers) {
  // Passes the exception on to the default handling, as if this filter were not there.
  if (disabled) return EXCEPTION_CONTINUE_SEARCH;
  const DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0;
  // Debug output and thread names are told to a debugger through exceptions.
  if (code == DBG_PRINTEXCEPTION_C || code == DBG_PRINTEXCEPTION_WIDE_C || code == MS_VC_THREAD_NAME_EXCEPTION)
    return EXCEPTION_CONTINUE_EXECUTION;
  // handle_crash does not return, so no filter result follows.
  handle_crash(pointers);
}

void crash_handler::on_pure_call() {
  // The runtime passes no exception data here, so the registers are captured. The call has to sit
  // directly in the hook, because the captured return address is taken as the crash position.
  if (!disabled) handle_crash(get_exception_pointers());
}

int crash_handler::on_new_failure(std::size_t) {
  // Returning 0 tells the runtime not to retry the allocation.
  if (disabled) return 0;
  handle_crash(get_exception_pointers());
}

void crash_handler::on_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, std::uintptr_t) {
  if (!disabled) handle_crash(get_exception_pointers());
}

void crash_handler::on_unexpected() {
  if (!disabled) handle_crash(get_exception_pointers());
}

void crash_handler::on_sigabrt(int) {
  if (!disabled) handle_crash(get_exception_pointers());
}

void crash_handler::on_sigint(int) {
  if (!disabled) handle_crash(get_exception_pointers());
}

void crash_handler::on_sigterm(int) {
  if (!disabled) handle_crash(get_exception_pointers());
}

void crash_handler::on_sigill(int) {
  if (!disabled) handle_crash(get_exception_pointers());
}

void crash_handler::on_sigfpe(int) {
  // For this signal the runtime holds the pointers of the real exception, so the registers
  // describe the faulting instruction and not this hook.
  if (!disabled) handle_crash(static_cast<EXCEPTION_POINTERS*>(*__pxcptinfoptrs()));
}

void crash_handler::on_sigsegv(int) {
  if (!disabled) handle_crash(static_cast<EXCEPTION_POINTERS*>(*__pxcptinfoptrs()));
}

// Must stay out of line: if inlined, frame address 0 would be the hook's own frame, and frame[1]
// would lead to the hook's caller.
__attribute__((noinline)) EXCEPTION_POINTERS* get_exception_pointers() {
  // Thread storage lets the returned pointer outlive this call and keeps threads that crash
  // together from overwriting each other's data.
  thread_local EXCEPTION_RECORD record;
  thread_local CONTEXT context;
  thread_local EXCEPTION_POINTERS pointers;
  RtlCaptureContext(&context);
  auto* frame = static_cast<DWORD64*>(__builtin_frame_address(0));
  // As at the hook's call: the instruction pointer at the return address
  // into the hook, the stack pointer at the slot that holds it.
  context.ContextFlags = CONTEXT_CONTROL;
  context.Rbp = frame[0];
  context.Rip = frame[1];
  // With the frame at 0x1000, the saved Rbp lies at 0x1000 and the return address at 0x1008, so
  // Rsp becomes 0x1008.
  context.Rsp = reinterpret_cast<DWORD64>(frame + 1);
  record = EXCEPTION_RECORD{};
  record.ExceptionAddress = reinterpret_cast<PVOID>(frame[1]);
  pointers = {&record, &context};
  return &pointers;
}

}  // namespace core::dump
