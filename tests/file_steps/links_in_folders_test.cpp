// Links in the folders the file steps write into: each is replaced by a real
// folder or file, and nothing is written or moved through it.

#include <gtest/gtest.h>

#include "tests/file_steps/file_steps_fixture.h"

namespace {

using namespace file_steps_testing;

TEST_F(file_steps_test, links_in_the_steps_folders_are_replaced_not_followed) {
  enum kind { to_outside_folder, dangling, to_outside_file };
  struct row {
    std::string link;  // below the product folder
    kind points;
    installer::error (*step)();
    std::string written;  // below the product folder, a real file afterwards
  };
  const row rows[] = {
      {"bin", to_outside_folder, install_files, "bin/libs/a.dll"},
      {"bin/libs", to_outside_folder, install_files, "bin/libs/a.dll"},
      {"bin/libs", dangling, install_files, "bin/libs/a.dll"},
      {"install", to_outside_folder, install_files, "bin/libs/a.dll"},
      {"bin/libs/a.dll", to_outside_file, install_files, "bin/libs/a.dll"},
      {"updates", to_outside_folder, install_update_files, "updates/23.2.0.48119/libs/a.dll"},
      {"updates/23.2.0.48119/libs", to_outside_folder, install_update_files, "updates/23.2.0.48119/libs/a.dll"},
      {"bin", to_outside_folder, copy_installer_to_bin, "bin/zintrasetup.exe"},
      {"", to_outside_folder, install_files, "bin/libs/a.dll"},  // the product folder itself
  };
  const std::string outside = work_.path() + "/outside";
  const std::map<std::string, std::string> originals = {
      {"a.dll", "outside a"},
      {"libs/a.dll", "outside libs/a"},
      {"bin/libs/a.dll", "outside bin/libs/a"},
      {"23.2.0.48119/libs/a.dll", "outside version/libs/a"},
      {"zintrasetup.exe", "outside installer"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.link + " " + std::to_string(r.points));
    std::error_code ec;
    fs::remove_all(s(get_product_folder()), ec);
    fs::remove_all(outside, ec);
    archive_test::write_tree(outside, originals);
    const std::string link = s(get_product_folder()) + (r.link.empty() ? "" : "/" + r.link);
    fs::create_directories(fs::path(link).parent_path());
    if (r.points == to_outside_folder) fs::create_directory_symlink(outside, link);
    if (r.points == dangling) fs::create_directory_symlink(outside + "/missing", link);
    if (r.points == to_outside_file) fs::create_symlink(outside + "/a.dll", link);

    installer::error e = r.step();
    ASSERT_TRUE(e.is_ok()) << e.code() << " " << s(e.text());
    // Compared whole, reported by name: a copy written through would be an executable.
    const auto now = archive_test::read_tree(outside);
    for (const auto& [name, content] : originals) EXPECT_TRUE(now.count(name) && now.at(name) == content) << name;
    EXPECT_EQ(now.size(), originals.size());
    EXPECT_FALSE(fs::exists(outside + "/missing"));
    EXPECT_FALSE(fs::is_symlink(link));
    const std::string written = s(get_product_folder()) + "/" + r.written;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << written;
  }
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
