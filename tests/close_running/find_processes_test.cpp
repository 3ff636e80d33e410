// Finding and terminating the processes of the installed executable.

#include <algorithm>

#include "installer/logic/close_running.h"
#include "platform/process/process.h"
#include "platform/system/fault_injection.h"
#include "tests/close_running/messenger_fixture.h"

namespace {

using namespace installer::logic;

class find_processes_test : public zintra_test::messenger_fixture {
 protected:
  // The ids of `wanted` in the order the system enumerates them.
  static std::vector<std::uint32_t> in_enumeration_order(std::vector<std::uint32_t> wanted) {
    std::vector<DWORD> ids(4096);
    DWORD bytes = 0;
    EXPECT_TRUE(K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
    ids.resize(bytes / sizeof(DWORD));
    std::vector<std::uint32_t> ordered;
    // Walking the system's list instead of `wanted` is what yields the system's order. An id that
    // is not running drops out, so callers check the size of the result first.
    for (DWORD id : ids)
      if (std::find(wanted.begin(), wanted.end(), id) != wanted.end()) ordered.push_back(id);
    return ordered;
  }
};

TEST_F(find_processes_test, two_processes_of_the_installed_executable_are_both_terminated) {
  QProcess* first = start({"--no-semaphore", "--no-pipe"});
  QProcess* second = start({"--no-semaphore", "--no-pipe"});
  ASSERT_TRUE(first && second);
  const auto expected = in_enumeration_order({pid_of(first), pid_of(second)});
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(find_processes_by_path(false), expected);
  EXPECT_EQ(on_pool([] { return terminate_processes_by_path(false); }), 0);
  EXPECT_TRUE(killed(first));
  EXPECT_TRUE(killed(second));
}

TEST_F(find_processes_test, same_file_name_in_another_folder_is_never_terminated) {
  const QString elsewhere = QString::fromStdString(path("elsewhere/bin/zintra.exe"));
  install_copy(elsewhere);
  QProcess* other = start({"--no-semaphore", "--no-pipe"}, elsewhere);
  QProcess* ours = start({"--no-semaphore", "--no-pipe"});
  ASSERT_TRUE(other && ours);
  EXPECT_EQ(find_processes_by_path(false), std::vector<std::uint32_t>{pid_of(ours)});
  terminate_processes_by_path(false);
  // Checked before the other process because it waits up to 2 seconds for the kill, so the
  // termination has taken effect by the time the bystander is looked at.
  EXPECT_TRUE(killed(ours));
  EXPECT_TRUE(still_running(other));
}

TEST_F(find_processes_test, path_comparison_ignores_letter_case_only) {
  QProcess* ours = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(ours, nullptr);
  record_installed_path(windows_form(installed).toUpper());
  EXPECT_EQ(find_processes_by_path(false), std::vector<std::uint32_t>{pid_of(ours)});
  record_installed_path(installed);  // '/' where the module name has '\'
  EXPECT_TRUE(find_processes_by_path(false).empty());
  record_installed_path(windows_form(installed) + " ");
  EXPECT_TRUE(find_processes_by_path(false).empty());
}

TEST_F(find_processes_test, missing_installed_path_matches_nothing) {
  QProcess* ours = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(ours, nullptr);
  // Writes the value as an empty string, just its terminator, so the value exists but names no
  // file.
  record_installed_path(QString());
  EXPECT_TRUE(find_processes_by_path(false).empty());
  EXPECT_EQ(terminate_processes_by_path(false), 0);
  EXPECT_TRUE(still_running(ours));
}

TEST_F(find_processes_test, process_that_cannot_be_opened_for_termination_is_skipped) {
  QProcess* first = start({"--no-semaphore", "--no-pipe"});
  QProcess* second = start({"--no-semaphore", "--no-pipe"});
  ASSERT_TRUE(first && second);
  platform::fault::arm("OpenProcess", "pid=" + std::to_string(pid_of(first)) + "|", 2);  // lookup, termination
  EXPECT_EQ(terminate_processes_by_path(false), 0);
  EXPECT_TRUE(killed(second));
  EXPECT_TRUE(still_running(first));
}

TEST_F(find_processes_test, failed_enumeration_finds_nothing) {
  QProcess* ours = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(ours, nullptr);
  // The messenger is running and its path matches, so the empty result below comes from the failed
  // enumeration.
  platform::fault::arm("K32EnumProcesses", "", 1);
  EXPECT_TRUE(find_processes_by_path(false).empty());
}

}  // namespace
