// The rights of what the installer writes into the profile, under a umask of
// 000 and started from a downloaded copy that is setuid and world-writable:
// files at most 0644, programs 0755, folders at most 0755.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

class e2e_file_modes : public e2e::installer_fixture {
 protected:
  void SetUp() override {
    e2e::installer_fixture::SetUp();
    old_mask_ = ::umask(0);  // read it; the test sets 000 for the installer's run
    ::umask(old_mask_);
  }
  void TearDown() override {
    ::umask(old_mask_);
    e2e::fixture::TearDown();
  }

  // Every entry below the root that breaks the rule, with its mode; the test's
  // own folders (the runtime folder, the download) are left out.
  std::vector<std::string> wrong_modes() const {
    std::vector<std::string> wrong;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string path = it->path().string();
      if (path == root() + "/run" || path == root() + "/Downloads") {
        it.disable_recursion_pending();
        continue;
      }
      const mode_t mode = mode_of(path);
      const fs::file_status status = it->symlink_status();
      bool right = true;
      if (fs::is_directory(status))
        right = (mode & ~mode_t(0755)) == 0;
      else if (fs::is_regular_file(status))
        right = (mode & 0111) ? mode == 0755 : (mode & ~mode_t(0644)) == 0;
      else if (!fs::is_socket(status))
        right = false;
      if (!right) wrong.push_back(octal(mode) + " " + path);
    }
    return wrong;
  }

 private:
  mode_t old_mask_ = 0;
};

TEST_F(e2e_file_modes, a_setuid_world_writable_installer_under_umask_000_writes_the_users_rights_only) {
  const e2e::layout at(root());
  const std::string download = root() + "/Downloads/zintrasetup.exe";
  fs::create_directories(root() + "/Downloads");
  fs::copy_file(zintra_test::installer_exe().toStdString(), download);
  ASSERT_EQ(::chmod(download.c_str(), 04777), 0);
  ASSERT_EQ(mode_of(download), 04777u);

  // The final update writes the files, the links, the hive and the log, and
  // hands the updates folder to a temporary copy of the installer.
  zintra_test::write_file(at.updates + "/23.1.0.1/zintra.exe", "old version");
  ::umask(0);  // the installer inherits it
  const e2e::run_result result = e2e::run(QString::fromStdString(download), {"-update_final"}, root());
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_TRUE(e2e::wait_for([&] { return !fs::exists(at.updates); }, 10000));
  ASSERT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at.temp).empty(); }, 10000));

  EXPECT_EQ(octal(mode_of(at.bin_file("zintrasetup.exe"))), "0755");
  EXPECT_EQ(octal(mode_of(at.bin_file("zintra.exe"))), "0755");
  std::vector<std::string> temporary_copies;
  for (const auto& entry : fs::directory_iterator(at.temp))
    if (entry.is_regular_file()) temporary_copies.push_back(entry.path().string());
  ASSERT_EQ(temporary_copies.size(), 1u);
  EXPECT_EQ(octal(mode_of(temporary_copies.front())), "0755");
  ASSERT_TRUE(fs::exists(root() + "/registry/HKCU.json"));
  ASSERT_FALSE(e2e::log_files(root()).empty());
  ASSERT_TRUE(fs::exists(at.desktop + "/Zintra.lnk"));
  ASSERT_TRUE(fs::exists(at.taskbar_pins + "/Zintra.lnk"));
  EXPECT_EQ(wrong_modes(), std::vector<std::string>());
}

}  // namespace
