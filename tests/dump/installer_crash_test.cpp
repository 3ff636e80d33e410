// Crashes of the real installer executable, made on purpose with its
// test-only switch (-crash_test together with ZINTRA_CRASH_TEST).

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <utility>

#include "config/config.h"
#include "tests/dump/crash_run.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/programs.h"
#include "tests/support/required.h"

namespace {

std::string installer() { return zintra_test::installer_exe().toStdString(); }

class installer_crash_test : public zintra_test::profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    ZINTRA_REQUIRE(std::filesystem::exists(installer()), "no " << installer());
  }
  std::string reports() const {
    return root() + "/AppData/Roaming/" + std::string(config::get_config()->string(config::values::product_path)) +
           "/reports";
  }
  dump_test::run_result crash(const std::string& kind, std::map<std::string, std::string> env = {}) const {
    env["QT_QPA_PLATFORM"] = "offscreen";
    return dump_test::run_crash_test(installer(), kind, std::move(env));
  }
  std::vector<std::string> dumps() const { return dump_test::files_ending(reports(), ".dmp"); }
};

// The relaunched installer runs -send_dump, which deletes a dump of 10 MiB
// without uploading it: its disappearance shows that the upload mode ran.
TEST_F(installer_crash_test, crash_on_main_or_pool_thread_writes_both_files_and_runs_send_dump) {
  for (const char* kind : {"segv", "pool"}) {
    SCOPED_TRACE(kind);
    std::filesystem::remove_all(reports());
    const std::string big = reports() + "/big_installer.dmp";
    zintra_test::write_file(big, std::string(10485760, 'x'));

    const auto result = crash(kind);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 1);
    const auto lines = dump_test::lines_of(zintra_test::read_file(reports() + "/crash.log"));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Package: zintra.dekstop.installer");
    EXPECT_EQ(lines[6], "");
    EXPECT_TRUE(dump_test::search(lines[7], "^([0-9A-F]{16};)+$"));
    bool named = false;
    for (const auto& d : dumps())
      named = named || dump_test::search(d, "/zintra\\.dekstop\\.installer_[0-9A-F-]{36}\\.dmp$");
    EXPECT_TRUE(named);
    EXPECT_TRUE(dump_test::wait_for(big, false, 20)) << "-send_dump did not run";
  }
}

TEST_F(installer_crash_test, dumps_off_installs_no_hook) {
  for (const char* text : {"0", "abc", ""}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    zintra_test::write_file(reports() + "/../settings/dump_type.txt", text);
    const auto result = crash("segv");
#if !defined(__SANITIZE_ADDRESS__)  // there the sanitizer reports the fault itself
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.code, SIGSEGV);
#else
    (void)result;
#endif
    EXPECT_FALSE(zintra_test::exists(reports() + "/crash.log"));
  }
}

TEST_F(installer_crash_test, type_2_writes_a_full_memory_dump_that_a_reader_can_read) {
  zintra_test::write_file(reports() + "/../settings/dump_type.txt", "2");
  // Without the relaunch, so that -send_dump does not delete the large dump.
  EXPECT_EQ(crash("segv", {{"ZINTRA_FAULTS", "CreateProcessW"}}).code, 1);
  const auto files = dumps();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(std::filesystem::file_size(files[0]), 4u << 20);
  const std::string tools = dump_test::minidump_tools();
  ZINTRA_REQUIRE(!tools.empty(), "minidump tools not installed: run scripts/setup-minidump-tools");
  const std::string report = dump_test::output_of(tools + "/minidump_stackwalk '" + files[0] + "' 2>/dev/null");
  EXPECT_NE(report.find("Crash reason:  SIGSEGV"), std::string::npos) << report.substr(0, 2000);
  EXPECT_TRUE(dump_test::search(report, "Thread [0-9]+ \\(crashed\\)\n 0  zintrasetup\\.exe \\+ 0x"))
      << report.substr(0, 2000);
  EXPECT_TRUE(dump_test::search(report, "  zintrasetup\\.exe .*\\(main\\)"));
  EXPECT_TRUE(dump_test::search(report, "  libQt5Core\\.so"));
}

TEST_F(installer_crash_test, without_the_test_switch_nothing_crashes) {
  const auto result = dump_test::run(installer(), {"-send_dump"}, {{"ZINTRA_CRASH_TEST", "segv"}});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(zintra_test::exists(reports()));
}

}  // namespace
