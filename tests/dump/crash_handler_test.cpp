// The crash handler's state, dump type and filter, in process.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/dump/crash_handler.h"
#include "core/dump/crash_path.h"
#include "platform/system/text.h"
#include "tests/support/profile_fixture.h"

namespace {

using core::dump::crash_handler;

// Exercises the crash handler's static functions without a real crash. Building a crash_handler
// sets the folder from which paths and the dump type file are found, and the dump type is then
// read once and kept. Because that state outlives a test, SetUp() forgets the kept type and
// enables the handler again. The later tests cover the filter, the hooks, the synthetic exception
// record, the date text and the platform's own hook functions.
class crash_handler_test : public zintra_test::profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    crash_handler::reset_dump_type_for_tests();
    crash_handler::set_crash_handler_disabled(false);
  }
  std::wstring folder() const { return platform::from_utf8(root()) + L"/Zintra"; }
};

// The setting is read from the file's first 4 KiB as an int is extracted
// from a stream; one that they cut in its leading blanks or its digits
// counts as a file that cannot be read (normal dumps).
TEST_F(crash_handler_test, dump_type_follows_the_file_and_is_read_once) {
  struct row {
    const char* name;
    std::string text;
    int type;
  };
  const std::string blanks(5000, ' ');
  const row rows[] = {
      {"0", "0", -1},
      {"1", "1", 0},
      {"2", "2", 2},
      {"5", "5", 0},
      {"a blank and 2", " 2", 2},
      {"two blanks and 0", "  0", -1},
      {"empty", "", -1},
      {"abc", "abc", -1},
      {"x", "x", -1},
      {"2abc", "2abc", 2},
      {"-3", "-3", 0},
      {"out of range", "99999999999", 0},
      {"0 and 5,000 blanks", "0" + blanks, -1},
      {"2 and 5,000 blanks", "2" + blanks, 2},
      {"2 and 5,000 blanks and x", "2" + blanks + "x", 2},
      {"nul bytes", std::string(5000, '\0'), -1},
      {"4096 zeros: the file ends at the bound", std::string(4096, '0'), -1},
      {"4097 zeros: the bound cuts the number", std::string(4097, '0'), 0},
      {"5,000 blanks and 0: the bound cuts the blanks", blanks + "0", 0},
      {"4095 blanks and 0", std::string(4095, ' ') + "0", -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    crash_handler handler("p", 1, folder());
    zintra_test::write_file(path("Zintra/settings/dump_type.txt"), r.text);
    crash_handler::reset_dump_type_for_tests();
    EXPECT_EQ(crash_handler::get_dump_type(), r.type);
    EXPECT_EQ(crash_handler::is_dump_enabled(), r.type != -1);
    zintra_test::write_file(path("Zintra/settings/dump_type.txt"), r.type == -1 ? "2" : "0");
    EXPECT_EQ(crash_handler::get_dump_type(), r.type) << "read again";
  }
}

TEST_F(crash_handler_test, missing_dump_type_file_gives_normal_dumps) {
  crash_handler handler("p", 1, folder());
  // A missing file means normal dumps, whereas an empty one switches them off.
  EXPECT_EQ(crash_handler::get_dump_type(), 0);
}

TEST_F(crash_handler_test, folders_and_names) {
  // The name has exactly 24 characters. The given folder keeps its mixed slashes, and the parts
  // added to it use backslashes.
  crash_handler handler("zintra.dekstop.installer", 24, L"C:\\Users\\X/Zintra");
  EXPECT_EQ(crash_handler::get_dump_folder(), L"C:\\Users\\X/Zintra");
  EXPECT_EQ(crash_handler::get_reports_folder(), L"C:\\Users\\X/Zintra\\reports");
  EXPECT_EQ(crash_handler::get_crash_log_path(), L"C:\\Users\\X/Zintra\\reports\\crash.log");
  EXPECT_EQ(crash_handler::get_os_name(), "Windows");
  EXPECT_FALSE(crash_handler::folder_exists(folder()));
  zintra_test::write_file(path("Zintra/file"), "");
  EXPECT_TRUE(crash_handler::folder_exists(folder()));
  EXPECT_FALSE(crash_handler::folder_exists(folder() + L"/file"));
}

TEST_F(crash_handler_test, filter_lets_debugger_notifications_go_on) {
  for (DWORD code : {DBG_PRINTEXCEPTION_C, DBG_PRINTEXCEPTION_WIDE_C, MS_VC_THREAD_NAME_EXCEPTION}) {
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    CONTEXT context{};
    EXCEPTION_POINTERS pointers{&record, &context};
    EXPECT_EQ(crash_handler::crash_exception_filter(&pointers), EXCEPTION_CONTINUE_EXECUTION);
  }
}

TEST_F(crash_handler_test, disabled_filter_passes_every_exception_on_and_hooks_return) {
  crash_handler::set_crash_handler_disabled(true);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{&record, &context};
  // A disabled filter declines even an access violation and leaves it to the next handler.
  EXPECT_EQ(crash_handler::crash_exception_filter(&pointers), EXCEPTION_CONTINUE_SEARCH);
  EXPECT_EQ(crash_handler::on_new_failure(16), 0);
  // These hooks have to return while the handler is disabled; ending the process here would end
  // the whole test run.
  crash_handler::on_sigabrt(6);
  crash_handler::on_pure_call();
  crash_handler::on_unexpected();
  crash_handler::set_crash_handler_disabled(false);
}

TEST_F(crash_handler_test, synthetic_record_points_into_the_hook) {
  EXCEPTION_POINTERS* pointers = core::dump::get_exception_pointers();
  EXPECT_EQ(pointers->ExceptionRecord->ExceptionCode, 0u);
  EXPECT_EQ(pointers->ExceptionRecord->NumberParameters, 0u);
  EXPECT_EQ(pointers->ContextRecord->ContextFlags, CONTEXT_CONTROL);
  // The exception address and the captured instruction pointer must name the same place.
  EXPECT_EQ(reinterpret_cast<DWORD64>(pointers->ExceptionRecord->ExceptionAddress), pointers->ContextRecord->Rip);
  EXPECT_NE(pointers->ContextRecord->Rip, 0u);
  // The stack grows downwards, so a stack pointer taken inside the call is lower than this
  // function's frame address.
  EXPECT_LT(pointers->ContextRecord->Rsp, reinterpret_cast<DWORD64>(__builtin_frame_address(0)))
      << "the stack pointer lies below the hook's frame";
}

TEST(crash_date, ctime_form) {
  char text[32];
  core::dump::detail::format_ctime(1797683520, text);  // 2026-12-19 12:32:00
  EXPECT_STREQ(text, "Sat Dec 19 12:32:00 2026\n");
  core::dump::detail::format_ctime(0, text);
  // A one-digit day is padded with a blank, and time 0 falls on midnight because the text is in
  // UTC.
  EXPECT_STREQ(text, "Thu Jan  1 00:00:00 1970\n");
  core::dump::detail::format_ctime(951782400, text);  // leap day
  EXPECT_STREQ(text, "Tue Feb 29 00:00:00 2000\n");
}

}  // namespace

namespace {

#if !defined(__SANITIZE_ADDRESS__)
// Compiled only without AddressSanitizer, which brings its own operator new.
int new_handler_calls = 0;
int refuse_memory(std::size_t) {
  ++new_handler_calls;
  return 0;
}

TEST(crash_hooks, new_handler_that_gives_up_lets_the_allocation_fail) {
  _PNH previous = _set_new_handler(refuse_memory);
  // No address space has room for 2^60 bytes, so the allocation is certain to fail. The handler's
  // 0 means "do not retry", which is why it is called exactly once.
  EXPECT_THROW(::operator delete(::operator new(std::size_t{1} << 60)), std::bad_alloc);
  EXPECT_EQ(new_handler_calls, 1);
  _set_new_handler(previous);
}
#endif

TEST(crash_hooks, software_exception_reaches_the_filter_and_may_go_on) {
  static DWORD seen = 0;
  // A lambda converts to a function pointer only if it captures nothing, so the code it saw is
  // passed out through a static variable.
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* p) -> LONG {
    seen = p->ExceptionRecord->ExceptionCode;
    return EXCEPTION_CONTINUE_EXECUTION;
  });
  // This returns only because the filter answers EXCEPTION_CONTINUE_EXECUTION.
  RaiseException(MS_VC_THREAD_NAME_EXCEPTION, 0, 0, nullptr);
  EXPECT_EQ(seen, MS_VC_THREAD_NAME_EXCEPTION);
  SetUnhandledExceptionFilter(previous);
}

}  // namespace
