// The install log: file and folder, line ends, the final flag, the
// once-per-code rule, and runs without a log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "installer/logic/install_log.h"
#include "platform/system/fault_injection.h"
#include "tests/config/text_forms.h"
#include "tests/support/profile_fixture.h"

using installer::logic::install_log;

namespace {

class log_file : public zintra_test::profile_fixture {
 protected:
  std::string log_folder() const { return root() + "/AppData/Local/Temp/corvane.install"; }
};

TEST_F(log_file, is_named_after_the_local_start_time_in_the_log_folder) {
  const std::time_t before = std::time(nullptr);
  const install_log log;
  const std::time_t after = std::time(nullptr);
  const std::filesystem::path file(log.path());
  EXPECT_EQ(file.parent_path().string(), log_folder());
  EXPECT_TRUE(config_test::has_form(file.filename().string(), "dddddddd_dddddd.log")) << file;
  bool matches = false;
  for (std::time_t t = before; t <= after; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y%m%d_%H%M%S.log", &local);
    matches = matches || file.filename() == name;
  }
  EXPECT_TRUE(matches) << file;
  EXPECT_TRUE(zintra_test::exists(log.path()));
  EXPECT_EQ(zintra_test::read_file(log.path()), "");
  EXPECT_EQ(log.last_code(), -1);
  EXPECT_FALSE(log.closed());
}

TEST_F(log_file, lines_are_the_texts_as_given_with_cr_lf) {
  install_log log;
  log.write_log("C:\\setup.exe -uninstall");
  log.write_log("");
  log.write_log("\xD0\x9F\xD1\x80\xD0\xB8");
  EXPECT_EQ(zintra_test::read_file(log.path()), "C:\\setup.exe -uninstall\r\n\r\n\xD0\x9F\xD1\x80\xD0\xB8\r\n");
}

TEST_F(log_file, a_final_write_is_the_last) {
  install_log log;
  log.write_log("first");
  log.write_log("error text", true);
  EXPECT_TRUE(log.closed());
  log.write_log("ok");
  log.write_log_once("ERROR code: 5.", 5);
  EXPECT_EQ(log.last_code(), 5);  // remembered, although nothing is written
  EXPECT_EQ(zintra_test::read_file(log.path()), "first\r\nerror text\r\n");
}

TEST_F(log_file, once_writes_only_when_the_code_changes) {
  install_log log;
  for (int code : {5, 5, 7, 5}) log.write_log_once("ERROR code: " + std::to_string(code) + ".", code);
  EXPECT_EQ(zintra_test::read_file(log.path()), "ERROR code: 5.\r\nERROR code: 7.\r\nERROR code: 5.\r\n");
  EXPECT_EQ(log.last_code(), 5);
  log.write_log("plain");
  log.write_log_once("again", 5);  // plain lines do not count
  EXPECT_EQ(zintra_test::read_file(log.path()), "ERROR code: 5.\r\nERROR code: 7.\r\nERROR code: 5.\r\nplain\r\n");
}

TEST_F(log_file, a_second_run_in_the_same_second_appends_to_the_first_runs_lines) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    install_log first;
    first.write_log("first run");
    install_log second;
    if (second.path() != first.path()) continue;  // the second ticked over; try again
    second.write_log("second run");
    first.write_log("first again");
    EXPECT_EQ(zintra_test::read_file(first.path()), "first run\r\nsecond run\r\nfirst again\r\n");
    return;
  }
  FAIL() << "no two constructions within one second";
}

TEST_F(log_file, lines_lost_while_the_file_cannot_be_opened_do_not_stop_later_ones) {
  install_log log;
  std::filesystem::remove(log.path());
  std::filesystem::create_directory(log.path());  // the file cannot be opened now
  log.write_log("lost");
  EXPECT_FALSE(log.closed());
  log.write_log("lost too", true);
  EXPECT_TRUE(log.closed());  // final counts even when the line was lost
  std::filesystem::remove(log.path());
  log.write_log("after final");
  EXPECT_FALSE(zintra_test::exists(log.path()));
}

TEST_F(log_file, folder_and_file_have_the_users_rights_whatever_the_umask) {
  const mode_t old_mask = ::umask(0);
  install_log log;
  log.write_log("line");
  ::umask(old_mask);
  struct stat folder {}, file {};
  ASSERT_EQ(::stat(log_folder().c_str(), &folder), 0);
  ASSERT_EQ(::stat(log.path().c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
  EXPECT_EQ(file.st_mode & 07777, 0644u);
}

TEST_F(log_file, existing_folder_and_missing_file_are_fine) {
  std::filesystem::create_directories(log_folder());
  const install_log log;
  EXPECT_EQ(std::filesystem::path(log.path()).parent_path().string(), log_folder());
}

TEST_F(log_file, construction_fails_when_the_log_folder_cannot_be_made) {
  zintra_test::write_file(log_folder(), "a file, not a folder");
  EXPECT_ANY_THROW(install_log());
  std::filesystem::remove(log_folder());
  platform::fault::arm("GetTempPathW");
  EXPECT_ANY_THROW(install_log());
}

// The process-wide log is built once per process, so each case runs in a
// child process of its own.
class process_log : public log_file {
 protected:
  void SetUp() override {
    log_file::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(process_log, run_goes_on_without_a_log_when_it_cannot_be_set_up) {
  zintra_test::write_file(log_folder(), "a file, not a folder");
  EXPECT_EXIT(
      {
        auto& log = installer::logic::get_install_log();
        log.write_log("line");
        log.write_log_once("ERROR code: 3.", 3);
        const bool ok = log.path().empty() && log.last_code() == 3 && &installer::logic::get_install_log() == &log;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(zintra_test::read_file(log_folder()), "a file, not a folder");
}

TEST_F(process_log, a_later_call_sets_the_log_up_once_the_folder_is_usable) {
  zintra_test::write_file(log_folder(), "a file, not a folder");
  EXPECT_EXIT(
      {
        using installer::logic::get_install_log;
        get_install_log().write_log("lost");
        get_install_log().write_log_once("ERROR code: 3.", 3);
        if (!get_install_log().path().empty()) std::exit(1);
        std::filesystem::remove(log_folder());
        auto& log = get_install_log();
        if (log.path().empty() || &get_install_log() != &log) std::exit(2);
        log.write_log("command line");
        get_install_log().write_log_once("ERROR code: 3.", 3);
        std::exit(zintra_test::read_file(log.path()) == "command line\r\nERROR code: 3.\r\n" ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(process_log, after_a_final_write_without_a_log_none_is_set_up) {
  zintra_test::write_file(log_folder(), "a file, not a folder");
  EXPECT_EXIT(
      {
        using installer::logic::get_install_log;
        get_install_log().write_log("error text", true);
        std::filesystem::remove(log_folder());
        get_install_log().write_log("ok");
        std::exit(get_install_log().path().empty() && !zintra_test::exists(log_folder()) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(process_log, threads_that_ask_first_at_once_share_one_log) {
  EXPECT_EXIT(
      {
        std::vector<installer::logic::install_log*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (auto& slot : seen) threads.emplace_back([&slot] { slot = &installer::logic::get_install_log(); });
        for (auto& thread : threads) thread.join();
        bool same = !seen.front()->path().empty();
        for (auto* log : seen) same = same && log == seen.front();
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(process_log, process_log_writes_its_file) {
  EXPECT_EXIT(
      {
        auto& log = installer::logic::get_install_log();
        log.write_log("command line");
        std::exit(zintra_test::read_file(log.path()) == "command line\r\n" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
