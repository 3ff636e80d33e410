// Crashes of a program that sets the crash handler up as the installer does.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "config/config.h"
#include "tests/dump/crash_run.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/required.h"

namespace {

// Runs the probe as a child process, lets it crash in a chosen way and judges the outcome from
// outside: how it ended, crash.log and the .dmp files in the reports folder, and the marker left
// by the -send_dump relaunch. crash() starts the child, and ZINTRA_FAULTS in its environment makes
// named platform calls fail there. Files stay between runs within a test, so loops that count
// dumps or wait for the marker first delete the old ones. stream_types() looks inside a dump, and
// two tests hand the dump to an external minidump reader.
std::string probe() {
  return ZINTRA_CRASH_PROBE;
}

// The stream types listed in a minidump's directory.
std::vector<std::uint32_t> stream_types(const std::string& dump) {
  std::vector<std::uint32_t> types;
  // The header takes 32 bytes and starts with "MDMP"; a shorter or different file yields an empty
  // list, so checks for a stream then fail instead of reading past the end.
  if (dump.size() < 32 || dump.compare(0, 4, "MDMP") != 0) return types;
  std::uint32_t count, rva;
  std::memcpy(&count, dump.data() + 8, 4);
  std::memcpy(&rva, dump.data() + 12, 4);
  // Each directory entry takes 12 bytes and begins with its type. Entry i is read only if it ends
  // inside the file: with the directory at 32, entry 2 needs at least 32 + 12 * 3 = 68 bytes.
  for (std::uint32_t i = 0; i < count && rva + 12 * (i + 1) <= dump.size(); ++i) {
    std::uint32_t type;
    std::memcpy(&type, dump.data() + rva + 12 * i, 4);
    types.push_back(type);
  }
  return types;
}

class crash_probe_test : public zintra_test::profile_fixture {
 protected:
  std::string product_folder() const {
    // The folder name comes from the same configuration value the product uses, so the tests
    // follow if it changes.
    return root() + "/AppData/Roaming/" + std::string(config::get_config()->string(config::values::product_path));
  }
  std::string reports() const { return product_folder() + "/reports"; }
  std::string marker() const { return path("send_dump_ran"); }
  // The file lies in settings, beside reports, so clearing the reports keeps it. It has to be
  // written before crash(), because the child reads it.
  void set_dump_type(const std::string& text) const {
    zintra_test::write_file(product_folder() + "/settings/dump_type.txt", text);
  }
  dump_test::run_result crash(const std::string& kind, std::map<std::string, std::string> env = {}) const {
    return dump_test::run_crash_test(probe(), kind, std::move(env));
  }
  std::vector<std::string> dumps() const { return dump_test::files_ending(reports(), ".dmp"); }
};

TEST_F(crash_probe_test, reports_have_the_users_rights_under_a_umask_of_000) {
  // A mask of 0 removes no permission bits, so the modes 0755 and 0644 below have to come from the
  // handler itself. The old mask is restored before the first assertion, which could otherwise
  // leave the test process with mask 0.
  const mode_t old_mask = ::umask(0);  // the probe inherits it
  const auto result = crash("segv");
  ::umask(old_mask);
  ASSERT_EQ(result.code, 1);
  struct stat st {};
  ASSERT_EQ(::stat(reports().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  const auto files = dumps();
  ASSERT_EQ(files.size(), 1u);
  for (const std::string& file : {files[0], reports() + "/crash.log"}) {
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 07777, 0644u) << file;
  }
}

TEST_F(crash_probe_test, main_thread_crash_writes_log_and_dump_relaunches_and_exits_with_1) {
  const auto result = crash("segv");
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.code, 1);

  const auto lines = dump_test::lines_of(zintra_test::read_file(reports() + "/crash.log"));
  // Five fields, the date, an empty line and the line of stack addresses make eight.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Package: zintra.dekstop.installer");
  EXPECT_EQ(lines[1], "Version: 23.2.0.48119");
  EXPECT_EQ(lines[2], "OS: Windows");
  EXPECT_EQ(lines[3], "Manufacturer: MS");
  EXPECT_EQ(lines[4], "Model: 23.2.0.48119");
  EXPECT_TRUE(dump_test::search(lines[5], "^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9][0-9] "
                                          "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}$"))
      << lines[5];
  EXPECT_EQ(lines[6], "");
  // Each address is written as 16 hexadecimal digits and a semicolon, and at least one is
  // required.
  EXPECT_TRUE(dump_test::search(lines[7], "^([0-9A-F]{16};)+$")) << lines[7];

  const auto files = dumps();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(dump_test::search(files[0], "/zintra\\.dekstop\\.installer_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                           "[0-9A-F]{4}-[0-9A-F]{12}\\.dmp$"))
      << files[0];
  // The relaunched process runs on its own and may still be starting when the crashed one has
  // ended, hence the wait.
  EXPECT_TRUE(dump_test::wait_for(marker(), true, 10)) << "-send_dump was not started";
  // The marker exists as soon as it is opened, before its lines are written; the pause gives the
  // writer time to finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string inherited = zintra_test::read_file(marker());
  // The probe holds held.txt open when it crashes, so its name would appear here if descriptors
  // were passed on.
  EXPECT_EQ(inherited.find("held.txt"), std::string::npos) << "the relaunch inherits no descriptors:\n" << inherited;
  EXPECT_EQ(inherited.find(".dmp"), std::string::npos) << inherited;
}

TEST_F(crash_probe_test, every_hook_ends_in_a_dump_and_exit_code_1) {
  for (const char* kind : {"pool", "fpe", "abort", "pure", "terminate", "overflow"}) {
    SCOPED_TRACE(kind);
    std::filesystem::remove_all(reports());
    // A marker left by the previous kind would satisfy the wait below at once.
    std::filesystem::remove(marker());
    const auto result = crash(kind);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(dumps().size(), 1u);
    EXPECT_TRUE(zintra_test::exists(reports() + "/crash.log"));
    EXPECT_TRUE(dump_test::wait_for(marker(), true, 10));
  }
}

TEST_F(crash_probe_test, first_crashing_thread_wins) {
  // The outcome depends on timing, so the race is run three times. A second thread getting through
  // would show as another dump or as extra log lines.
  for (int round = 0; round < 3; ++round) {
    std::filesystem::remove_all(reports());
    const auto result = crash("race");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(dumps().size(), 1u);
    EXPECT_EQ(dump_test::lines_of(zintra_test::read_file(reports() + "/crash.log")).size(), 8u);
  }
}

TEST_F(crash_probe_test, dump_type_file_that_switches_dumps_off_installs_no_hook) {
  const std::string blanks(5000, ' ');
  for (const std::string& text : {std::string("0"), std::string("abc"), std::string(), std::string("  0"),
                                  std::string("x"), "0" + blanks}) {
    SCOPED_TRACE("dump_type.txt: '" + text.substr(0, 8) + "' of " + std::to_string(text.size()) + " bytes");
    set_dump_type(text);
    const auto result = crash("segv");
#if !defined(__SANITIZE_ADDRESS__)  // there the sanitizer reports the fault itself
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.code, SIGSEGV);
#else
    (void)result;
#endif
    EXPECT_FALSE(zintra_test::exists(reports()));
    EXPECT_FALSE(zintra_test::exists(marker()));
  }
}

TEST_F(crash_probe_test, dump_type_chooses_normal_or_full_memory) {
  struct row {
    std::string text;
    bool full;
  };
  // Read from the first 4 KiB: a number after them is not seen.
  const std::string blanks(5000, ' ');
  std::uintmax_t normal_size = 0, full_size = 0;
  for (const row& r : {row{"2", true}, row{" 2", true}, row{"5", false}, row{"1", false}, row{"99999999999", false},
                       row{"2" + blanks, true}, row{blanks + "2", false}}) {
    SCOPED_TRACE("dump_type.txt: '" + r.text.substr(0, 12) + "' of " + std::to_string(r.text.size()) + " bytes");
    std::filesystem::remove_all(reports());
    set_dump_type(r.text);
    // No relaunch: a full dump is large enough for -send_dump to delete it.
    EXPECT_EQ(crash("segv", {{"ZINTRA_FAULTS", "CreateProcessW"}}).code, 1);
    const auto files = dumps();
    ASSERT_EQ(files.size(), 1u);
    const auto types = stream_types(zintra_test::read_file(files[0]));
    const bool has_full_memory = std::find(types.begin(), types.end(), 9u) != types.end();
    EXPECT_EQ(has_full_memory, r.full);
    (r.full ? full_size : normal_size) = std::filesystem::file_size(files[0]);
  }
  EXPECT_GT(full_size, 4 * normal_size);
}

TEST_F(crash_probe_test, dump_holds_the_documented_streams) {
  ASSERT_EQ(crash("segv").code, 1);
  const auto files = dumps();
  ASSERT_EQ(files.size(), 1u);
  const auto types = stream_types(zintra_test::read_file(files[0]));
  for (std::uint32_t type : {3u, 4u, 5u, 6u, 7u, 10u})  // threads, modules, memory, exception, system, comment
    EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << "stream " << type;
  // The comment names the first graphics device; without one it is empty.
  const std::string dump = zintra_test::read_file(files[0]);
  // The size stays 0 if no comment stream is found, which the stream check above has already
  // reported.
  std::uint32_t rva, size = 0;
  std::memcpy(&rva, dump.data() + 12, 4);
  // In a directory entry the data size follows the four-byte type, hence the + 4.
  for (std::size_t i = 0; i < types.size(); ++i)
    if (types[i] == 10u) std::memcpy(&size, dump.data() + rva + 12 * i + 4, 4);
  // The expected size depends on the machine running the test: a graphics device has to be named,
  // and its absence has to give an empty comment.
  if (std::filesystem::exists("/sys/class/drm/card0/device/vendor")) EXPECT_GT(size, 4u);
  else EXPECT_EQ(size, 0u);
}

TEST_F(crash_probe_test, a_minidump_reader_finds_reason_thread_stack_and_modules) {
  const std::string tools = dump_test::minidump_tools();
  ZINTRA_REQUIRE(!tools.empty(), "minidump tools not installed: run scripts/setup-minidump-tools");
  // In "segv" the main thread crashes; in "pool" another thread does, so the dump also has to
  // describe a thread that was not crashing.
  for (const char* kind : {"segv", "pool"}) {
    SCOPED_TRACE(kind);
    std::filesystem::remove_all(reports());
    ASSERT_EQ(crash(kind).code, 1);
    const auto files = dumps();
    ASSERT_EQ(files.size(), 1u);
    const std::string report = dump_test::output_of(tools + "/minidump_stackwalk '" + files[0] + "' 2>/dev/null");
    EXPECT_NE(report.find("Crash reason:  SIGSEGV"), std::string::npos) << report;
    EXPECT_TRUE(dump_test::search(report, "Thread [0-9]+ \\(crashed\\)\n 0  crash_probe \\+ 0x")) << report;
    // A second frame can only be found if the dump holds usable registers and stack memory, so
    // this checks more than the crash address.
    EXPECT_TRUE(dump_test::search(report, "\n 1  [^ ]+")) << "no caller frame:\n" << report;
    if (std::string(kind) == "pool") {  // the main thread waits in the kernel: its registers come from there
      EXPECT_TRUE(dump_test::search(report, "Thread [0-9]+\n 0  [^ ]+ \\+ 0x")) << report;
    }
    EXPECT_NE(report.find("Loaded modules:"), std::string::npos);
    EXPECT_TRUE(dump_test::search(report, "0x[0-9a-f]+ - 0x[0-9a-f]+  crash_probe .*\\(main\\)")) << report;
    EXPECT_TRUE(dump_test::search(report, "0x[0-9a-f]+ - 0x[0-9a-f]+  libc\\.so\\.6")) << report;
  }
}

TEST_F(crash_probe_test, abort_is_reported_as_sigabrt) {
  const std::string tools = dump_test::minidump_tools();
  ZINTRA_REQUIRE(!tools.empty(), "minidump tools not installed: run scripts/setup-minidump-tools");
  ASSERT_EQ(crash("abort").code, 1);
  const auto files = dumps();
  ASSERT_EQ(files.size(), 1u);
  const std::string report = dump_test::output_of(tools + "/minidump_stackwalk '" + files[0] + "' 2>/dev/null");
  // The reader has to see the abort itself, not an access violation.
  EXPECT_NE(report.find("Crash reason:  SIGABRT"), std::string::npos) << report;
}

TEST_F(crash_probe_test, debug_output_exception_goes_on_and_writes_nothing) {
  const auto result = crash("debug_print");
  EXPECT_TRUE(result.exited);
  // The filter lets this exception go on, so the probe runs to its normal end and returns 0.
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(zintra_test::exists(reports()));
}

TEST_F(crash_probe_test, without_the_dump_writer_nothing_is_written_but_relaunch_and_exit_stay) {
  // The fault is limited to one library name; other libraries still load.
  const auto result = crash("segv", {{"ZINTRA_FAULTS", "LoadLibraryW=dbghelp.dll"}});
  EXPECT_EQ(result.code, 1);
  // The log is missing as well, so it depends on the dump library being loaded.
  EXPECT_FALSE(zintra_test::exists(reports() + "/crash.log"));
  EXPECT_TRUE(dumps().empty());
  EXPECT_TRUE(dump_test::wait_for(marker(), true, 10));
}

TEST_F(crash_probe_test, failed_relaunch_still_exits_with_1) {
  const auto result = crash("segv", {{"ZINTRA_FAULTS", "CreateProcessW"}});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(dumps().size(), 1u);
  // The relaunch runs separately, so a missing marker means something only after some time; half a
  // second is waited before it counts as not started.
  EXPECT_FALSE(dump_test::wait_for(marker(), true, 0.5));
}

TEST_F(crash_probe_test, without_a_guid_the_log_is_written_but_no_dump) {
  // The GUID is part of the dump's file name, so without one no dump is written. The log has a
  // fixed name and does not need it.
  EXPECT_EQ(crash("segv", {{"ZINTRA_FAULTS", "CoCreateGuid"}}).code, 1);
  EXPECT_TRUE(zintra_test::exists(reports() + "/crash.log"));
  EXPECT_TRUE(dumps().empty());
}

// The writer faults halfway: no half-written dump is left for the upload,
// under any name, and the relaunch and the exit code stay.
TEST_F(crash_probe_test, a_fault_inside_the_dump_writer_is_survived_without_a_dump) {
  for (const char* kind : {"segv", "pool", "abort"}) {
    SCOPED_TRACE(kind);
    std::filesystem::remove_all(reports());
    std::filesystem::remove(marker());
    const auto result = crash(kind, {{"ZINTRA_FAULTS", "MiniDumpWriteDump"}});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(zintra_test::exists(reports() + "/crash.log"));
    std::vector<std::string> left;
    // Everything except the log is collected, whatever its ending, so a partial dump under a
    // temporary name would be found too.
    for (const auto& entry : std::filesystem::directory_iterator(reports()))
      if (entry.path().filename() != "crash.log") left.push_back(entry.path().string());
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(dump_test::wait_for(marker(), true, 10)) << "-send_dump was not started";
  }
}

TEST_F(crash_probe_test, two_crashes_leave_one_log_and_two_dumps) {
  EXPECT_EQ(crash("segv").code, 1);
  // The placeholder text tells whether the second crash replaced the log or left it alone.
  zintra_test::write_file(reports() + "/crash.log", "old");
  EXPECT_EQ(crash("abort").code, 1);
  // Each dump gets a new GUID in its name, so the second does not overwrite the first.
  EXPECT_EQ(dumps().size(), 2u);
  EXPECT_NE(zintra_test::read_file(reports() + "/crash.log"), "old");
}

}  // namespace
