// The removal loop of the clean-up modes and the recursive folder copy.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include "installer/ui/copy_directory.h"
#include "installer/ui/folder_removal.h"
#include "tests/support/profile_fixture.h"

namespace {

using folders = zintra_test::profile_fixture;

TEST_F(folders, removal_takes_a_whole_tree_at_once) {
  zintra_test::write_file(path("tree/a/b/file.txt"), "x");
  zintra_test::write_file(path("tree/top.txt"), "y");
  QElapsedTimer timer;
  timer.start();
  installer::ui::remove_folder_with_retries(QString::fromStdString(path("tree")));
  EXPECT_FALSE(zintra_test::exists(path("tree")));
  EXPECT_LT(timer.elapsed(), 100);  // no pause after a success
}

TEST_F(folders, removal_of_a_missing_folder_succeeds_at_once) {
  QElapsedTimer timer;
  timer.start();
  installer::ui::remove_folder_with_retries(QString::fromStdString(path("missing")));
  EXPECT_LT(timer.elapsed(), 100);
}

TEST_F(folders, an_empty_folder_text_removes_nothing) {
  // QDir("") is the current folder.
  const QString current = QDir::currentPath();
  zintra_test::write_file(path("cwd/keep.txt"), "k");
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(path("cwd"))));
  installer::ui::remove_folder_with_retries(QString());
  EXPECT_TRUE(zintra_test::exists(path("cwd/keep.txt")));
  QDir::setCurrent(current);
}

TEST_F(folders, copy_directory_copies_the_tree_and_replaces_files) {
  zintra_test::write_file(path("from/a/b/deep.txt"), "deep");
  zintra_test::write_file(path("from/top.txt"), "new");
  zintra_test::write_file(path("to/top.txt"), "old");
  zintra_test::write_file(path("to/other.txt"), "stays");
  ASSERT_TRUE(installer::ui::copy_directory(QString::fromStdString(path("from")), QString::fromStdString(path("to"))));
  EXPECT_EQ(zintra_test::read_file(path("to/a/b/deep.txt")), "deep");
  EXPECT_EQ(zintra_test::read_file(path("to/top.txt")), "new");
  EXPECT_EQ(zintra_test::read_file(path("to/other.txt")), "stays");

  EXPECT_FALSE(installer::ui::copy_directory(QString::fromStdString(path("from")), QString::fromStdString(path("no"))));
  EXPECT_FALSE(installer::ui::copy_directory(QString::fromStdString(path("no")), QString::fromStdString(path("to"))));
  EXPECT_FALSE(zintra_test::exists(path("no")));
}

}  // namespace
