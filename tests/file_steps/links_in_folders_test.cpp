// Links in the folders the file steps write into are the user's, as junctions
// on Windows: a link to a folder stays and is written through; a link at a
// file's place goes with the rename that puts the new file there.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/file_steps/file_steps_fixture.h"

namespace {

using namespace file_steps_testing;

const std::map<std::string, std::string> outside_files = {
    {"a.dll", "outside a"},
    {"libs/a.dll", "outside libs/a"},
    {"bin/libs/a.dll", "outside bin/libs/a"},
    {"23.2.0.48119/libs/a.dll", "outside version/libs/a"},
    {"zintrasetup.exe", "outside installer"},
    {"keep.txt", "the user's"},
};

TEST_F(file_steps_test, links_to_folders_in_the_steps_folders_stay_and_are_written_through) {
  struct row {
    std::string link;  // below the product folder
    installer::error (*step)();
    std::string target;   // below the product folder, where the step writes
    std::string written;  // below the target, written through the link when it lies behind it
  };
  const std::string version = "updates/23.2.0.48119";
  const row rows[] = {
      {"bin", install_files, "bin", "libs/a.dll"},
      {"bin/libs", install_files, "bin", "libs/a.dll"},
      {"install", install_files, "bin", "libs/a.dll"},
      {"updates", install_update_files, version, "libs/a.dll"},
      {version + "/libs", install_update_files, version, "libs/a.dll"},
      {"bin", copy_installer_to_bin, "bin", "zintrasetup.exe"},
      {"", install_files, "bin", "libs/a.dll"},  // the product folder itself
  };
  const std::string outside = work_.path() + "/outside";
  for (const row& r : rows) {
    SCOPED_TRACE(r.link + " " + r.written);
    std::error_code ec;
    fs::remove_all(s(get_product_folder()), ec);
    fs::remove_all(outside, ec);
    archive_test::write_tree(outside, outside_files);
    const std::string link = s(get_product_folder()) + (r.link.empty() ? "" : "/" + r.link);
    fs::create_directories(fs::path(link).parent_path());
    fs::create_directory_symlink(outside, link);

    installer::error e = r.step();
    ASSERT_TRUE(e.is_ok()) << e.code() << " " << s(e.text());
    EXPECT_TRUE(fs::is_symlink(link));
    const std::string target = s(get_product_folder()) + "/" + r.target;
    const std::string written = target + "/" + r.written;
    ASSERT_TRUE(fs::is_regular_file(written)) << written;
    const bool behind_link = (r.target + "/" + r.written).compare(0, r.link.size(), r.link) == 0;
    const fs::path written_at = fs::canonical(written);
    EXPECT_EQ(written_at.string().rfind(fs::canonical(outside).string() + "/", 0) == 0, behind_link)
        << written_at;
    EXPECT_NE(zintra_test::read_file(written).rfind("outside", 0), 0u) << "the new content is in place";
    // What the step did not write there is the user's, untouched.
    std::set<fs::path> step_wrote = {fs::weakly_canonical(target + "/zintrasetup.exe")};
    if (r.step != copy_installer_to_bin)
      for (const auto& entry : payload()) step_wrote.insert(fs::weakly_canonical(target + "/" + entry.first));
    const auto now = archive_test::read_tree(outside);
    for (const auto& [name, content] : outside_files) {
      if (step_wrote.count(fs::weakly_canonical(outside + "/" + name))) continue;
      EXPECT_TRUE(now.count(name) && now.at(name) == content) << name;
    }
  }
}

TEST_F(file_steps_test, staging_goes_through_a_linked_install_folder) {
  const std::string outside = work_.path() + "/staging";
  fs::create_directories(s(get_product_folder()));
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, s(get_install_folder()));
  ASSERT_TRUE(install_files().is_ok());
  EXPECT_TRUE(fs::is_symlink(s(get_install_folder())));
  const std::vector<std::string> staged = staging_folders();
  ASSERT_FALSE(staged.empty());
  for (const std::string& folder : staged)
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(outside + "/" + fs::path(folder).filename().string())));
  EXPECT_TRUE(std::any_of(staged.begin(), staged.end(),
                          [](const std::string& folder) { return fs::is_directory(folder + "/libs"); }));
  EXPECT_EQ(zintra_test::read_file(bin("libs/a.dll")), "new a");
}

// A link that leads nowhere in a folder's place is kept, and no folder can be
// made there, as with a junction to a missing folder on Windows.
TEST_F(file_steps_test, a_dangling_link_in_a_folders_place_stays_and_fails_the_step) {
  const std::string missing = work_.path() + "/missing";
  fs::create_directories(bin());
  fs::create_directory_symlink(missing, bin("libs"));
  installer::error e = install_files();
  expect_text(e, 2, "create folder: " + QRegularExpression::escape(get_bin_folder()) + "/libs");
  EXPECT_TRUE(fs::is_symlink(bin("libs")));
  EXPECT_FALSE(fs::exists(missing));
}

// A link at a file's place goes with the rename that puts the new file there;
// the file it led to stays as it was.
TEST_F(file_steps_test, a_link_in_a_files_place_is_replaced_by_the_new_file) {
  const std::string outside = work_.path() + "/outside.dll";
  zintra_test::write_file(outside, "outside a");
  fs::create_directories(bin("libs"));
  fs::create_symlink(outside, bin("libs/a.dll"));
  ASSERT_TRUE(install_files().is_ok());
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bin("libs/a.dll"))));
  EXPECT_EQ(zintra_test::read_file(bin("libs/a.dll")), "new a");
  EXPECT_EQ(zintra_test::read_file(outside), "outside a");
}

// A file where a folder belongs is no link: it stays, and the folder cannot be
// made.
TEST_F(file_steps_test, a_file_in_place_of_a_folder_is_kept) {
  zintra_test::write_file(bin("libs"), "a file");
  installer::error e = install_files();
  expect_text(e, 2, "create folder: " + QRegularExpression::escape(get_bin_folder()) + "/libs");
  EXPECT_EQ(zintra_test::read_file(bin("libs")), "a file");
}

}  // namespace
