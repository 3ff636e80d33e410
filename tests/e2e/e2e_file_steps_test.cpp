// The installer executable replacing an earlier install when a move fails, and
// writing through its folders when some of them are links to folders outside
// the profile: checked by what is left in bin, in the install folder, outside
// and in the install log.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/archive/archive_maker.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"

namespace {

namespace fs = std::filesystem;
using files = std::map<std::string, std::string>;

const std::string version = "23.2.0.48119";

std::string win(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

class e2e_file_steps : public e2e::installer_fixture {
 protected:
  void SetUp() override {
    e2e::installer_fixture::SetUp();
    at = std::make_unique<e2e::layout>(root());
  }

  e2e::run_result installer(const QStringList& args, const std::string& faults = {}) {
    return e2e::run(zintra_test::installer_exe(), args, root(), faults);
  }

  // Every file of the bin folder (the earlier install), read now.
  files bin_files() const { return archive_test::read_tree(at->bin); }

  // Names only: the contents are whole executables.
  static void expect_same_files(const files& now, const files& before) {
    for (const auto& [name, content] : before) {
      auto it = now.find(name);
      if (it == now.end())
        ADD_FAILURE() << name << " is missing";
      else if (it->second != content)
        ADD_FAILURE() << name << " differs";
    }
    for (const auto& entry : now)
      if (!before.count(entry.first)) ADD_FAILURE() << entry.first << " is new";
  }

  // The lines of the log of the last run.
  std::vector<std::string> last_log() const {
    const auto logs = e2e::log_files(root());
    return logs.empty() ? std::vector<std::string>{} : e2e::log_lines(logs.back());
  }

  std::unique_ptr<e2e::layout> at;
};

// The file at each place of the payload, and the installer's own copy, cannot
// be moved over its moved-aside earlier version: the run fails with 27 and the
// earlier install is whole.
TEST_F(e2e_file_steps, a_failed_replace_at_any_file_keeps_the_earlier_install) {
  ASSERT_EQ(installer({"-appx"}).exit_code, 0);
  std::vector<std::string> places = e2e::payload_files();
  ASSERT_FALSE(places.empty());
  places.push_back("zintrasetup.exe");
  const files installed = bin_files();
  for (const std::string& place : places) {
    SCOPED_TRACE(place);
    // The earlier install: what the payload gives, but this one file in an
    // earlier version.
    for (const auto& [name, content] : installed) zintra_test::write_file(at->bin_file(name), content);
    zintra_test::write_file(at->bin_file(place), "earlier " + place);
    const files earlier = bin_files();

    auto result = installer({"-appx"}, "MoveFileExW=|" + at->bin_file(place) + "#1");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 27);
    const auto log = last_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("exists: move file: " + win(at->install) + "\\", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(" " + win(at->bin_file(place))), std::string::npos) << log.back();
    expect_same_files(bin_files(), earlier);
    EXPECT_FALSE(fs::exists(at->install));
  }
}

// When the old file cannot be moved back either, it stays at its backup and
// the install folder with it; the log names both places.
TEST_F(e2e_file_steps, a_failed_move_back_keeps_the_backup_in_the_install_folder) {
  ASSERT_EQ(installer({"-appx"}).exit_code, 0);
  const std::string place = "libs/zintra_core.dll";
  const std::string earlier = zintra_test::read_file(at->bin_file(place));
  auto result = installer({"-appx"}, "MoveFileExW=|" + at->bin_file(place) + "#2");
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 27);
  EXPECT_FALSE(fs::exists(at->bin_file(place)));
  std::vector<std::string> backups;
  for (const auto& [name, content] : archive_test::read_tree(at->install))
    if (name.size() > place.size() && name.compare(name.size() - place.size() - 4, std::string::npos, place + ".tmp") == 0) {
      backups.push_back(at->install + "/" + name);
      EXPECT_TRUE(content == earlier) << name;
    }
  ASSERT_EQ(backups.size(), 1u);
  const auto log = last_log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            "move back failed, install folder kept: " + win(backups[0]) + " " + win(at->bin_file(place)));
  EXPECT_EQ(log.back().rfind("exists: move file: ", 0), 0u) << log.back();
}

// A folder of the install that is a link to a folder outside the profile is the
// user's, as a junction on Windows: the link stays, the run writes through it,
// and the user's files there are kept.
TEST_F(e2e_file_steps, links_among_the_install_folders_stay_and_are_written_through) {
  const std::string outside = root() + "-outside";
  struct row {
    QStringList args;
    std::string link;  // below the product folder
    std::string written;  // a payload file that the run writes below the link
  };
  const std::string v = "updates/" + version;
  const row rows[] = {
      {{"-update_final"}, "bin/libs", "zintra_core.dll"},
      {{"-autoinstall"}, "bin/libs", "zintra_core.dll"},
      {{"-appx"}, "bin", "libs/zintra_core.dll"},
      {{"-update"}, "updates", version + "/libs/zintra_core.dll"},
      {{"-update"}, v, "libs/zintra_core.dll"},
      {{"-update"}, v + "/libs", "zintra_core.dll"},
  };
  const files originals = {{"zintra_core.dll", "outside original"},
                           {"libs/zintra_core.dll", "outside, one level down"},
                           {version + "/libs/zintra_core.dll", "outside, two levels down"},
                           {"keep.txt", "kept"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.args.join(' ').toStdString() + " " + r.link);
    e2e::kill_processes_below(root());
    std::error_code ec;
    fs::remove_all(root() + "/AppData", ec);
    fs::remove_all(root() + "/registry", ec);
    fs::remove_all(outside, ec);
    archive_test::write_tree(outside, originals);
    const std::string link = at->product + "/" + r.link;
    fs::create_directories(fs::path(link).parent_path());
    fs::create_directory_symlink(outside, link);

    auto result = installer(r.args);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    const files now = archive_test::read_tree(outside);
    for (const auto& [name, content] : originals) {
      ASSERT_TRUE(now.count(name)) << name;
      if (name == r.written)
        EXPECT_NE(now.at(name), content) << name << " is not the new file";
      else
        EXPECT_EQ(now.at(name), content) << name;
    }
  }
  e2e::kill_processes_below(root());
  std::error_code ec;
  fs::remove_all(outside, ec);
}

}  // namespace
