#pragma once
// The crash handler: on a crash of any thread it writes crash.log and a
// minidump into <dump folder>\reports, starts the installer again with
// "-send_dump" and ends the process with exit code 1. With an empty dump
// folder (its shell folder was not found) it writes nothing and reads no
// settings: dumps are normal, and the relaunch and the exit stay.
//
// The crash path runs in a broken process. Everything it needs (paths, texts,
// the relaunch command line) is prepared while the hooks are set up; after
// that it allocates nothing, uses only async-signal-safe calls, and the first
// thread that crashes handles the crash while every later one waits for the end.

#include <cstddef>
#include <iosfwd>
#include <string>

#include "platform/crash/crash_hooks.h"

namespace core::dump {

class crash_handler {
 public:
  crash_handler(const char* product_name, std::size_t length, const std::wstring& dump_folder);
  virtual ~crash_handler();

  static void set_process_exception_handlers();
  static void set_thread_exception_handlers();
  static void enable_send_dump();
  static void set_crash_handler_disabled(bool disabled);

  // The dump type to write (0 normal, 2 full memory), -1 when dumps are off.
  static int get_dump_type();
  static bool is_dump_enabled();
  static std::istream& read_dump_type(std::istream& stream);

  static void set_product_name(const std::string& name);
  static void set_product_name(const char* name, std::size_t length);
  static void set_os_name(const std::string& name);
  static std::string get_os_name();

  static std::wstring get_dump_folder();
  static std::wstring get_reports_folder();
  static std::wstring get_crash_log_path();
  static bool folder_exists(const std::wstring& path);

  [[noreturn]] static void handle_crash(EXCEPTION_POINTERS* pointers);
  static void write_minidump(EXCEPTION_POINTERS* pointers);
  static void write_crash_log();

  // The hooks.
  static LONG crash_exception_filter(EXCEPTION_POINTERS* pointers);
  static void on_pure_call();
  static int on_new_failure(std::size_t size);
  static void on_invalid_parameter(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                                   unsigned int line, std::uintptr_t reserved);
  static void on_unexpected();
  static void on_sigabrt(int);
  static void on_sigint(int);
  static void on_sigterm(int);
  static void on_sigfpe(int);
  static void on_sigill(int);
  static void on_sigsegv(int);

  // Tests only: forget the cached dump type, so that the next get_dump_type
  // reads the file again.
  static void reset_dump_type_for_tests();

 private:
  // Fills the buffers the crash path uses from the current state.
  static void prepare_crash_path();

  static std::string product_name;
  static std::string os_name;
  static std::wstring dump_folder;
  static bool send_dump;
  static bool disabled;
  static int dump_type;
};

// The exception information of a hook that Windows calls without any: code
// 0, the return address into the hook, the registers at the call. Built
// without allocating; valid until the process ends.
EXCEPTION_POINTERS* get_exception_pointers();

}  // namespace core::dump
