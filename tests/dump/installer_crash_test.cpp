// Crashes of the real installer executable, made on purpose with its
// test-only switch (-crash_test together with ZINTRA_CRASH_TEST).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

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

// crash.log is made anew: a link planted at its name is replaced, and the
// file it points to is left as it was.
TEST_F(installer_crash_test, a_link_at_the_crash_log_name_is_replaced_not_written_through) {
  const std::string outside = root() + "/outside.txt";
  zintra_test::write_file(outside, "keep");
  std::filesystem::create_directories(reports());
  std::filesystem::create_symlink(outside, reports() + "/crash.log");

  const auto result = crash("segv");
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(zintra_test::read_file(outside), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(reports() + "/crash.log"));
  EXPECT_EQ(dump_test::lines_of(zintra_test::read_file(reports() + "/crash.log")).size(), 8u);
}

// The setting is read from its first characters, whatever the file's length.
TEST_F(installer_crash_test, dumps_off_installs_no_hook) {
  for (const std::string& text : {std::string("0"), std::string("abc"), std::string(), std::string("  0"),
                                  std::string("x"), "0" + std::string(5000, ' '), "0" + std::string(10240, ' ')}) {
    SCOPED_TRACE("'" + text.substr(0, 8) + "' of " + std::to_string(text.size()) + " bytes");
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

// A dump-type file that is no regular file reads as missing: normal dumps.
// A huge one is read from its start only. No shape holds the start-up up.
TEST_F(installer_crash_test, a_dump_type_file_of_any_shape_gives_normal_dumps) {
  namespace fs = std::filesystem;
  const std::string settings = reports() + "/../settings/dump_type.txt";
  struct shape {
    const char* name;
    void (*make)(const std::string& at);
  };
  const shape shapes[] = {
      {"a FIFO", [](const std::string& at) { ::mkfifo(at.c_str(), 0644); }},
      {"a link to /dev/zero", [](const std::string& at) { fs::create_symlink("/dev/zero", at); }},
      {"a folder", [](const std::string& at) { fs::create_directories(at + "/0"); }},
      {"1 and a 64 GB hole",
       [](const std::string& at) {
         zintra_test::write_file(at, "1");
         fs::resize_file(fs::path(at), std::uintmax_t{64} << 30);
       }},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.name);
    fs::remove_all(reports() + "/..");
    fs::create_directories(fs::path(settings).parent_path());
    s.make(settings);
    const auto result = crash("segv");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(zintra_test::exists(reports() + "/crash.log"));
  }
}

// Without the roaming folder the product folder would be "/Zintra", the drive's
// root: the crash is handled (relaunch, exit code 1), and nothing goes there.
TEST_F(installer_crash_test, without_its_shell_folder_a_crash_writes_nothing_and_reads_no_settings) {
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("/Zintra"))) << "/Zintra exists here";
  const auto result = crash("segv", {{"ZINTRA_FAULTS", "SHGetFolderPathW=26"}});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.code, 1);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("/Zintra")));
  EXPECT_FALSE(std::filesystem::exists(reports()));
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

// "family F model M stepping S" of the first processor, as the stack walker
// reports it; empty when /proc/cpuinfo does not tell.
std::string cpu_line() {
  std::string family, model, stepping;
  for (const std::string& line : dump_test::lines_of(zintra_test::read_file("/proc/cpuinfo"))) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon + 2 > line.size()) continue;
    std::string key = line.substr(0, colon);
    key.erase(key.find_last_not_of(" \t") + 1);
    const std::string value = line.substr(colon + 2);
    if (key == "cpu family" && family.empty()) family = value;
    if (key == "model" && model.empty()) model = value;
    if (key == "stepping" && stepping.empty()) stepping = value;
  }
  if (family.empty() || model.empty() || stepping.empty()) return {};
  return "family " + family + " model " + model + " stepping " + stepping;
}

// What a crash server does with a dump: symbols from dump_syms of the
// installer, then the stack walk names the function that crashed, on the
// thread that the dump names.
TEST_F(installer_crash_test, dumps_are_symbolicated_with_the_symbols_of_dump_syms) {
  const std::string tools = dump_test::minidump_tools();
  ZINTRA_REQUIRE(!tools.empty(), "minidump tools not installed: run scripts/setup-minidump-tools");
  const std::string symbols = path("symbols");
  const std::string id = dump_test::write_symbols(tools, installer(), symbols);
  ASSERT_FALSE(id.empty());
  struct row {
    const char* kind;
    const char* function;
    const char* thread;
  };
  for (const row& r : {row{"segv", "write_to_null", "zintrasetup.exe"}, row{"pool", "write_to_null", "Thread (pooled)"},
                       row{"pool_overflow", "overflow", "Thread (pooled)"}}) {
    SCOPED_TRACE(r.kind);
    std::filesystem::remove_all(reports());
    const auto result = crash(r.kind, {{"ZINTRA_FAULTS", "CreateProcessW"}});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(zintra_test::exists(reports() + "/crash.log"));
    const auto files = dumps();
    ASSERT_EQ(files.size(), 1u);

    const std::string listing = dump_test::output_of(tools + "/minidump_dump '" + files[0] + "' 2>/dev/null");
    const auto ids = dump_test::module_of(listing, "zintrasetup.exe");
    EXPECT_TRUE(dump_test::search(ids.debug_file, "/zintrasetup\\.exe$")) << ids.debug_file;
    EXPECT_EQ(ids.debug_identifier, id);
    EXPECT_TRUE(dump_test::search(ids.code_identifier, "^[0-9a-f]{40}$")) << ids.code_identifier;
    EXPECT_EQ(dump_test::crashing_thread_name(listing), r.thread);

    const std::string report = dump_test::output_of(tools + "/minidump_stackwalk '" + files[0] + "' '" + symbols +
                                                    "' 2>/dev/null");
    const std::string frames = dump_test::crashed_frames(report, 3);
    EXPECT_NE(frames.find(std::string("zintrasetup.exe!") + r.function), std::string::npos) << frames;
    EXPECT_NE(report.find("Crash reason:  SIGSEGV"), std::string::npos);
    if (std::string(r.function) == "write_to_null") {  // the faulting address, not the instruction's
      EXPECT_NE(report.find("Crash address: 0x0\n"), std::string::npos) << report.substr(0, 1000);
    }
    const std::string cpu = cpu_line();
    if (!cpu.empty()) {
      EXPECT_NE(report.find(cpu), std::string::npos) << report.substr(0, 1000);
    }
  }
}

// Signals that arrive while a crash is being handled, and faults on several
// threads at once: one crash is handled, completely, and the exit code stays 1.
TEST_F(installer_crash_test, signal_storms_end_in_one_whole_dump_and_exit_code_1) {
  const std::string tools = dump_test::minidump_tools();
  struct row {
    const char* kind;
    int first;                // sent once the installer waits, 0 for none
    std::vector<int> burst;   // then sent again and again until it has ended
    bool burst_in_handler;    // the burst starts once crash.log is there
  };
  // Signals without a crash hook end the process as ever when they come
  // first; once the handler runs they must not.
  const std::vector<row> rows{{"wait", SIGTERM, {SIGTERM}, false},
                              {"wait", SIGSEGV, {SIGTERM, SIGINT, SIGABRT}, false},
                              {"wait", SIGINT, {SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, SIGTERM}, true},
                              {"race", 0, {}, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.kind) + " " + std::to_string(r.first));
    std::filesystem::remove_all(reports());
    std::filesystem::remove(path("crash_test_waiting"));
    const auto result = dump_test::run_storm(installer(), r.kind, path("crash_test_waiting"), r.first, r.burst,
                                             r.burst_in_handler ? reports() + "/crash.log" : std::string(),
                                             {{"QT_QPA_PLATFORM", "offscreen"}, {"ZINTRA_FAULTS", "CreateProcessW"}});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 1);
    const auto files = dumps();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(dump_test::files_ending(reports(), ".writing").empty());
    const std::string dump = zintra_test::read_file(files[0]);
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    if (tools.empty()) continue;
    const std::string report = dump_test::output_of(tools + "/minidump_stackwalk '" + files[0] + "' 2>/dev/null");
    EXPECT_TRUE(dump_test::search(report, "Crash reason:  SIG(TERM|SEGV|INT|ABRT)")) << report.substr(0, 2000);
    EXPECT_TRUE(dump_test::search(report, "Thread [0-9]+ \\(crashed\\)\n 0  ")) << report.substr(0, 2000);
    EXPECT_NE(report.find("Loaded modules:"), std::string::npos);
  }
}

TEST_F(installer_crash_test, without_the_test_switch_nothing_crashes) {
  const auto result = dump_test::run(installer(), {"-send_dump"}, {{"ZINTRA_CRASH_TEST", "segv"}});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(zintra_test::exists(reports()));
}

}  // namespace
