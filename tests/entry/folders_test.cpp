// The removal loop of the clean-up modes and the recursive folder copy.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "installer/ui/copy_directory.h"
#include "installer/ui/folder_removal.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/required.h"

namespace {

using folders = zintra_test::profile_fixture;

// Sets or clears the immutable attribute of a folder (root only, on file
// systems that have it): an immutable folder cannot be removed.
bool set_immutable(const std::string& folder, bool on) {
  // O_DIRECTORY makes the open fail for a missing path or a plain file, so the function then
  // answers false and changes nothing.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // The flags are read first and only one bit is changed, so other attributes of the folder keep
    // their state.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

class stubborn_folder : public folders {
 protected:
  void SetUp() override {
    folders::SetUp();
    zintra_test::write_file(path("tree/locked/file.txt"), "x");
    ZINTRA_REQUIRE(set_immutable(path("tree/locked"), true), "no immutable attribute here");
    locked_ = true;
  }
  void TearDown() override {
    if (locked_) set_immutable(path("tree/locked"), false);
    folders::TearDown();
  }
  bool locked_ = false;
};

TEST_F(stubborn_folder, removal_tries_again_every_100_ms) {
  // With pauses of 100 ms, the tries at about 0, 100, 200, 300 and 400 ms fail, and the one near
  // 500 ms is the first that can succeed.
  std::thread unlock([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    set_immutable(path("tree/locked"), false);
  });
  QElapsedTimer timer;
  timer.start();
  installer::ui::remove_folder_with_retries(QString::fromStdString(path("tree")));
  // Read before the join, so that waiting for the thread is not counted. The join itself is needed
  // because the thread uses this fixture.
  const qint64 elapsed = timer.elapsed();
  unlock.join();
  EXPECT_FALSE(zintra_test::exists(path("tree")));
  EXPECT_GE(elapsed, 450);
  EXPECT_LT(elapsed, 4000);  // far less than the 50 tries
}

TEST_F(stubborn_folder, removal_gives_up_after_50_tries) {
  QElapsedTimer timer;
  timer.start();
  installer::ui::remove_folder_with_retries(QString::fromStdString(path("tree")));
  EXPECT_GE(timer.elapsed(), 5000);  // 50 pauses of 100 ms
  EXPECT_TRUE(zintra_test::exists(path("tree/locked/file.txt")));
}

TEST_F(folders, removal_takes_a_whole_tree_at_once) {
  zintra_test::write_file(path("tree/a/b/file.txt"), "x");
  zintra_test::write_file(path("tree/top.txt"), "y");
  QElapsedTimer timer;
  timer.start();
  installer::ui::remove_folder_with_retries(QString::fromStdString(path("tree")));
  EXPECT_FALSE(zintra_test::exists(path("tree")));
  // A single pause would already take 100 ms, so this bound shows that none was made.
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
  // Makes a scratch folder the current one, so that a removal that took the empty text for the
  // current folder would hit keep.txt and nothing of value.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(path("cwd"))));
  installer::ui::remove_folder_with_retries(QString());
  EXPECT_TRUE(zintra_test::exists(path("cwd/keep.txt")));
  // The current folder belongs to the whole process, so later tests would inherit the change.
  QDir::setCurrent(current);
}

TEST_F(folders, copy_directory_copies_the_tree_and_replaces_files) {
  zintra_test::write_file(path("from/a/b/deep.txt"), "deep");
  zintra_test::write_file(path("from/top.txt"), "new");
  // One file that the source also has and one that it lacks: the copy merges into the target and
  // does not clear it first.
  zintra_test::write_file(path("to/top.txt"), "old");
  zintra_test::write_file(path("to/other.txt"), "stays");
  ASSERT_TRUE(installer::ui::copy_directory(QString::fromStdString(path("from")), QString::fromStdString(path("to"))));
  EXPECT_EQ(zintra_test::read_file(path("to/a/b/deep.txt")), "deep");
  EXPECT_EQ(zintra_test::read_file(path("to/top.txt")), "new");
  EXPECT_EQ(zintra_test::read_file(path("to/other.txt")), "stays");

  // Both folders must exist beforehand: a missing target fails like a missing source, and the last
  // check shows that the target was not created on the way.
  EXPECT_FALSE(installer::ui::copy_directory(QString::fromStdString(path("from")), QString::fromStdString(path("no"))));
  EXPECT_FALSE(installer::ui::copy_directory(QString::fromStdString(path("no")), QString::fromStdString(path("to"))));
  EXPECT_FALSE(zintra_test::exists(path("no")));
}

}  // namespace
