// The user's links and the roots the stand-in refuses, end to end: a product
// folder moved elsewhere and linked back is updated where it now is and
// uninstalled as the link; a folder of the stand-in linked to another user's
// open folder, and a root whose path has no Windows form, are refused in
// every mode before anything is written.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/required.h"
#include "tests/support/programs.h"

namespace {

namespace fs = std::filesystem;
using e2e::files_below;
using files = std::map<std::string, std::string>;

class e2e_links : public e2e::installer_fixture {
 protected:
  void SetUp() override {
    e2e::installer_fixture::SetUp();
    at = std::make_unique<e2e::layout>(root());
  }
  void TearDown() override {
    for (const std::string& folder : {elsewhere(), open_folder()}) {
      e2e::kill_processes_below(folder);
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
    e2e::fixture::TearDown();
  }

  // A folder of the user outside the profile, and another user's open folder
  // (both beside the root, in the system's sticky temporary folder).
  std::string elsewhere() const { return root() + "-elsewhere"; }
  std::string open_folder() const { return root() + "-open"; }

  e2e::run_result installer(const QStringList& args) { return e2e::run(zintra_test::installer_exe(), args, root()); }

  std::unique_ptr<e2e::layout> at;
};

// Users move an application's folder to another disk and leave a link in its
// place: the update writes into the moved folder and keeps the user's files
// there, and the uninstall takes the link and nothing behind it.
TEST_F(e2e_links, a_product_folder_moved_and_linked_back_is_updated_there_and_uninstalled_as_the_link) {
  ASSERT_EQ(installer({"-appx"}).exit_code, 0);
  const std::string moved = elsewhere() + "/Zintra";
  fs::create_directories(elsewhere());
  fs::rename(at->product, moved);
  fs::create_directory_symlink(moved, at->product);
  zintra_test::write_file(moved + "/data/history.db", "the user's history");
  zintra_test::write_file(moved + "/bin/plugins/theirs.dll", "the user's plugin");
  zintra_test::write_file(moved + "/bin/zintra.exe", "the old version");

  auto result = installer({"-update_final"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at->temp).empty(); }, 10000));
  EXPECT_TRUE(fs::is_symlink(at->product));
  for (const std::string& file : e2e::payload_files()) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(moved + "/bin/" + file)));
    EXPECT_TRUE(zintra_test::read_file(moved + "/bin/" + file) ==
                zintra_test::read_file(e2e::payload_folder() + "/" + file));
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(moved + "/bin/zintrasetup.exe")));
  EXPECT_EQ(zintra_test::read_file(moved + "/data/history.db"), "the user's history");
  EXPECT_EQ(zintra_test::read_file(moved + "/bin/plugins/theirs.dll"), "the user's plugin");
  // The messenger runs from the moved folder.
  ASSERT_TRUE(e2e::wait_for(e2e::messenger_semaphore_exists, 10000));

  const files before = files_below(elsewhere());
  result = installer({"-uninstall"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(e2e::wait_for([&] { return !fs::exists(fs::symlink_status(at->product)); }, 15000));
  EXPECT_TRUE(e2e::wait_for([&] { return e2e::processes_below(root()).empty(); }, 15000));
  EXPECT_TRUE(e2e::wait_for([&] { return e2e::processes_below(elsewhere()).empty(); }, 15000));
  EXPECT_FALSE(e2e::messenger_semaphore_exists());
  EXPECT_TRUE(files_below(elsewhere()) == before) << "the uninstall changed files behind the link";
}

// No file of the stand-in is written, read as state or started from a folder
// that another user can write, also when a link leads there.
TEST_F(e2e_links, stand_in_folders_linked_to_another_users_open_folder_are_refused_in_every_mode) {
  const passwd* nobody = ::getpwnam("nobody");
  ZINTRA_REQUIRE(::geteuid() == 0 && nobody, "giving a folder to another user needs root and the user nobody");
  struct place {
    const char* what;
    std::string link;  // made to lead to `to`
    std::string to;
  };
  const std::string open = open_folder();
  const place places[] = {
      {"the temporary folder", at->temp, open},
      {"the registry", root() + "/registry", open},
      {"the named objects", at->objects, open},
      {"the desktop", at->desktop, open},
      {"the product folder", at->product, open},
      {"bin, in a product folder moved to the user's own folder", at->product, elsewhere()},
  };
  for (const place& p : places) {
    for (const std::vector<std::string>& mode : e2e::every_mode) {
      SCOPED_TRACE(std::string(p.what) + " " + mode.front());
      std::error_code ec;
      for (const std::string& folder : {root() + "/AppData", root() + "/registry", root() + "/objects",
                                        root() + "/Desktop", elsewhere(), open})
        fs::remove_all(folder, ec);
      fs::create_directories(open);
      ASSERT_EQ(::chown(open.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
      if (p.to == elsewhere()) {
        fs::create_directories(elsewhere());
        fs::create_directory_symlink(open, elsewhere() + "/bin");
      }
      fs::create_directories(fs::path(p.link).parent_path());
      fs::create_directory_symlink(p.to, p.link);
      const std::vector<std::string> profile_before = e2e::entries_below(root());

      const e2e::checked_run run = e2e::run_capturing_errors(mode, root());
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.errors.find("refusing the profile root"), std::string::npos) << run.errors;
      EXPECT_TRUE(fs::is_empty(open));
      EXPECT_EQ(e2e::entries_below(root()), profile_before);
    }
  }
}

// A root that holds a character Windows forbids in a name: its Windows form
// names another folder (a '\' is a separator there), or none.
TEST_F(e2e_links, roots_without_a_windows_form_are_refused_and_nothing_is_written_beside_them) {
  const char* forbidden[] = {"\\", "\"", "<", ">", ":", "|", "?", "*", "\x01", "\x1f", "\x7f"};
  int n = 0;
  for (const char* c : forbidden) {
    const std::string base = root() + "/base" + std::to_string(n++);
    const std::string profile = base + "/prof" + c + "x";
    fs::create_directories(profile);
    ::chmod(base.c_str(), 0700);
    ::chmod(profile.c_str(), 0700);
    for (const char* mode : {"-appx", "-update_final", "-uninstall"}) {
      SCOPED_TRACE(profile + " " + mode);
      const e2e::checked_run run = e2e::run_capturing_errors({mode}, profile);
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.errors.find("Windows forbids"), std::string::npos) << run.errors;
      EXPECT_EQ(e2e::entries_below(base), std::vector<std::string>{profile});
    }
  }
}

}  // namespace
