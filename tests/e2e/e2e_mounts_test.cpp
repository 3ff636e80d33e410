// The user's folder mounted at one of the product's folders (a folder of
// theirs bound there, or a tmpfs): in every mode, and in the temporary copies
// the modes start, what the user put on the mount stays as it was, and each
// mode ends with its code and its log line. A removal that meets the mount,
// at its top or below it, leaves it; the clean-up modes then retry for their
// 5 s and end with 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"
#include "tests/support/required.h"
#include "tests/support/scoped_mount.h"

namespace {

namespace fs = std::filesystem;

const std::string version = "23.2.0.48119";

// Far above the clean-up's 50 tries 100 ms apart, far below a hang.
constexpr int run_limit_ms = 30000;

const std::map<std::string, std::string> users_files = {
    {"doc.txt", "the user's document"},
    {"deep/er/notes.txt", "the user's notes"},
};

struct mount_kind {
  const char* name;
  bool bind;
};
const mount_kind mount_kinds[] = {{"a bind mount of the user's folder", true}, {"a tmpfs", false}};

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

class e2e_mounts : public e2e::installer_fixture {
 protected:
  void SetUp() override {
    e2e::installer_fixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ZINTRA_REQUIRE(zintra_test::may_mount(), "mounting needs root");
  }

  // Mounts at the folder that `place` names in a fresh profile and runs
  // every mode there, for both kinds of mount.
  void check_every_mode(std::string (*place)(const e2e::layout&)) {
    int n = 0;
    for (const mount_kind& kind : mount_kinds) {
      SCOPED_TRACE(kind.name);
      const std::string profile = case_root("case" + std::to_string(n++));
      const e2e::layout at(profile);
      const std::string folder = place(at);
      const std::string documents = profile + "/documents";
      fs::create_directories(folder);
      std::optional<zintra_test::scoped_mount> mount;
      if (kind.bind) {
        fs::create_directories(documents);
        mount.emplace(documents, folder);
      } else {
        mount.emplace(folder);
      }
      ASSERT_TRUE(mount->mounted()) << mount->error();
      for (const auto& [file, text] : users_files) zintra_test::write_file(folder + "/" + file, text);

      run_every_mode(at, folder);
      e2e::kill_processes_below(profile);
      mount.reset();
      if (kind.bind) expect_users_files(documents);
    }
  }

  static void expect_users_files(const std::string& folder) {
    for (const auto& [file, text] : users_files)
      EXPECT_EQ(zintra_test::read_file(folder + "/" + file), text) << folder << "/" << file;
  }

  // The install, the clean-up of the updates, an update, an install without
  // the registry, and the installed copy's uninstall, in this order.
  static void run_every_mode(const e2e::layout& at, const std::string& mounted) {
    struct mode_run {
      QString program;
      QString mode;
      const char* line;  // the mode's own log line
    };
    const QString installer = zintra_test::installer_exe();
    const QString installed = QString::fromStdString(at.bin_file("zintrasetup.exe"));
    const mode_run runs[] = {
        {installer, "-update_final", "ok"}, {installer, "-delete_updates", "ok delete_updates"},
        {installer, "-update", "ok"},       {installer, "-appx", "ok"},
        {installed, "-uninstall", "ok"},
    };
    for (const mode_run& r : runs) {
      SCOPED_TRACE(r.mode.toStdString());
      const std::size_t from = e2e::all_log_lines(at.root).size();
      const e2e::run_result result = e2e::run(r.program, {r.mode}, at.root, {}, run_limit_ms);
      ASSERT_TRUE(result.finished) << "still running after " << run_limit_ms << " ms";
      EXPECT_EQ(result.exit_code, 0);
      // The temporary copy that a mode started ends within its retries.
      EXPECT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at.temp).empty(); }, run_limit_ms));
      const auto lines = e2e::all_log_lines(at.root);
      const std::vector<std::string> added(lines.begin() + static_cast<long>(std::min(from, lines.size())),
                                           lines.end());
      EXPECT_TRUE(has_line(added, (r.program + " " + r.mode).toStdString()));
      EXPECT_TRUE(has_line(added, r.line));
      expect_users_files(mounted);
    }
    // The uninstall did the rest of its work.
    EXPECT_FALSE(e2e::hive(at.root).value("Software\\zintra.desktop", "path").has_value());
    EXPECT_FALSE(fs::exists(at.desktop + "/Zintra.lnk"));
  }
};

TEST_F(e2e_mounts, at_the_updates_folder_every_mode_keeps_the_users_files) {
  check_every_mode([](const e2e::layout& at) { return at.updates; });
}

TEST_F(e2e_mounts, at_an_updates_version_folder_every_mode_keeps_the_users_files) {
  check_every_mode([](const e2e::layout& at) { return at.updates + "/" + version; });
}

TEST_F(e2e_mounts, at_the_install_folder_every_mode_keeps_the_users_files) {
  check_every_mode([](const e2e::layout& at) { return at.install; });
}

TEST_F(e2e_mounts, at_the_product_folder_every_mode_keeps_the_users_files) {
  check_every_mode([](const e2e::layout& at) { return at.product; });
}

}  // namespace
