// An ordinary user whose hive cannot be written: its folder made read-only
// after an install, or a file system that has no room for the rewritten hive.
// Every mode that writes the registry ends with its registry step's code and
// text, logs no success, and leaves the hive as it was.

#include <QProcess>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"
#include "tests/support/required.h"

namespace {

namespace fs = std::filesystem;

const char* const path_failure = "set registry value: Software\\zintra.desktoppath";
const char* const version_failure = "set registry value: Software\\zintra.desktop update_version";

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const auto& line : lines)
    if (line == wanted) return true;
  return false;
}

// The installer run as the user "nobody" on a profile root of that user's,
// from a downloaded copy, as a user without root's rights to bypass file
// modes. The root lies in a folder of its own in /tmp, which that user can
// reach (the test's own temporary folder may be closed to others).
class e2e_unwritable_hive : public e2e::installer_fixture {
 protected:
  void SetUp() override {
    e2e::installer_fixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const passwd* user = ::getpwnam("nobody");
    ZINTRA_REQUIRE(::geteuid() == 0 && user, "running the installer as the user nobody needs root");
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    char pattern[] = "/tmp/zintra-run-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    area_ = pattern;
    ::chmod(area_.c_str(), 0755);
    profile_ = area_ + "/profile";
    for (const std::string& folder : {profile_, profile_ + "/run", profile_ + "/registry"}) give(folder, 0700);
    fs::create_directory(area_ + "/Downloads");
    installer_ = area_ + "/Downloads/zintrasetup.exe";
    fs::copy_file(zintra_test::installer_exe().toStdString(), installer_);
    ::chmod(installer_.c_str(), 0755);
    // The user's own runtime folder, for the pipes (restored by the fixture).
    ::setenv("XDG_RUNTIME_DIR", (profile_ + "/run").c_str(), 1);
  }

  void TearDown() override {
    if (!area_.empty()) {
      e2e::kill_processes_below(area_);
      if (mounted_) ::umount2((profile_ + "/registry").c_str(), MNT_DETACH);
      std::error_code ec;
      fs::permissions(profile_ + "/registry", fs::perms::owner_all, ec);
      fs::remove_all(area_, ec);
    }
    e2e::fixture::TearDown();
  }

  // A folder of the user's with `mode`.
  void give(const std::string& folder, mode_t mode) const {
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), uid_, gid_), 0);
    ::chmod(folder.c_str(), mode);
  }

  QStringList as_user(const QStringList& arguments) const {
    return QStringList{"--reuid", QString::number(uid_), "--regid", QString::number(gid_), "--clear-groups", "--",
                       "env", QString::fromStdString("HOME=" + profile_), QString::fromStdString(installer_)} +
           arguments;
  }

  e2e::run_result run(const QString& mode) const {
    return e2e::run("setpriv", as_user({mode}), profile_, {}, 60000);
  }

  // The install log's lines since `from` lines (runs within one second share a file).
  std::vector<std::string> log_since(std::size_t from) const {
    const auto lines = e2e::all_log_lines(profile_);
    return from < lines.size() ? std::vector<std::string>(lines.begin() + static_cast<long>(from), lines.end())
                               : std::vector<std::string>{};
  }
  std::size_t log_size() const { return e2e::all_log_lines(profile_).size(); }

  std::string hive() const { return zintra_test::read_file(profile_ + "/registry/HKCU.json"); }

  // -update_final, -update and a window install, each ending at its registry
  // step, with the hive left as it was.
  void expect_every_mode_fails_at_the_registry_step() {
    const std::string before = hive();
    struct console_case {
      const char* mode;
      const char* text;
    };
    for (const console_case& c : {console_case{"-update_final", path_failure}, {"-update", version_failure}}) {
      SCOPED_TRACE(c.mode);
      const std::size_t from = log_size();
      const auto result = run(c.mode);
      ASSERT_TRUE(result.finished);
      EXPECT_EQ(result.exit_code, 8);
      const auto lines = log_since(from);
      EXPECT_TRUE(has_line(lines, c.text));
      EXPECT_FALSE(has_line(lines, "ok"));
    }

    SCOPED_TRACE("window install");
    const std::size_t from = log_size();
    QProcess window;
    e2e::start(window, "setpriv", as_user({"-autoinstall"}), profile_);
    // Until the error is logged, or the window closes (an install that succeeded).
    const bool failed = e2e::wait_for(
        [&] { return has_line(log_since(from), "ERROR code: 8.") || window.waitForFinished(1); }, 60000);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(has_line(log_since(from), "ERROR code: 8."));
    EXPECT_EQ(window.state(), QProcess::Running);  // the error page is shown
    window.kill();
    window.waitForFinished(5000);
    EXPECT_FALSE(has_line(log_since(from), "Ok. Finished installation."));
    EXPECT_EQ(hive(), before);
  }

  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string area_, profile_, installer_;
  bool mounted_ = false;
};

TEST_F(e2e_unwritable_hive, a_registry_folder_made_read_only_after_an_install_fails_every_mode) {
  const auto installed = run("-update_final");
  ASSERT_TRUE(installed.finished);
  ASSERT_EQ(installed.exit_code, 0);
  ASSERT_NE(hive().find("zintra.desktop"), std::string::npos);
  // The temporary copy that removes the updates folder holds the installer's
  // single-instance guard until it ends.
  for (int pid : e2e::processes_below(e2e::layout(profile_).temp)) e2e::wait_until_gone(pid, 30000);
  ASSERT_EQ(::chmod((profile_ + "/registry").c_str(), 0500), 0);
  expect_every_mode_fails_at_the_registry_step();
}

TEST_F(e2e_unwritable_hive, a_file_system_without_room_for_the_rewritten_hive_fails_every_mode) {
  // The registry folder on a file system of 1 MiB that holds a hive of about
  // 600 KB (another program's keys) but not a second copy beside it.
  const std::string folder = profile_ + "/registry";
  const std::string options = "size=1m,mode=0700,uid=" + std::to_string(uid_) + ",gid=" + std::to_string(gid_);
  ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()), 0)
      << std::strerror(errno);
  mounted_ = true;
  std::string keys;
  for (int i = 0; i < 2000; ++i) {
    if (i) keys += ',';
    keys += "\"Vendor" + std::to_string(i) + R"(":{"values":{"Path":{"type":"REG_BINARY","data":")" +
            std::string(300, 'a') + R"("}},"keys":{}})";
  }
  const std::string hive_text = R"({"keys":{"Software":{"keys":{)" + keys + "}}}}";
  ASSERT_GT(hive_text.size(), 600'000u);
  zintra_test::write_file(folder + "/HKCU.json", hive_text);
  ASSERT_EQ(::chown((folder + "/HKCU.json").c_str(), uid_, gid_), 0);
  expect_every_mode_fails_at_the_registry_step();
  // The files were installed: only the hive had no room.
  EXPECT_TRUE(fs::exists(e2e::layout(profile_).bin_file("zintra.exe")));
}

}  // namespace
