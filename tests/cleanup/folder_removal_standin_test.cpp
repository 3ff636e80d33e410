// The stand-in's deletions: a running program's file stays (as on Windows),
// and no removal follows a link.

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/file_identity.h"
#include "platform/files/files.h"
#include "platform/files/remove_folder.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "tests/support/profile_fixture.h"

// POSIX leaves the declaration of environ to the program; posix_spawn gets it so that the copy
// inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// symlink_status looks at the entry itself, so a dangling link still counts as present; fs::exists
// on the plain path would follow it and report nothing there.
bool is_entry(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

class removal_standin : public zintra_test::profile_fixture {
 protected:
  // The copy is killed and reaped before the base teardown runs, so no process from the test is
  // alive by then.
  void TearDown() override {
    if (running_ > 0) {
      ::kill(running_, SIGKILL);
      ::waitpid(running_, nullptr, 0);
    }
    profile_fixture::TearDown();
  }

  std::wstring w(const std::string& relative) const { return platform::to_windows_path(path(relative)).value(); }
  bool remove(const std::string& relative) const { return platform::remove_folder_recursively(w(relative)); }

  // Copies the probe program to `relative` and runs it until the test ends.
  void run_copy(const std::string& relative) {
    fs::create_directories(fs::path(path(relative)).parent_path());
    fs::copy_file(CLEANUP_PROBE, path(relative));
    // posix_spawn takes non-const char pointers, so the words live in local strings whose buffers
    // argv can point to.
    std::string program = path(relative), sleep = "--sleep";
    char* argv[] = {program.data(), sleep.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&running_, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // The image counts from the moment the process runs it.
    for (int i = 0; i < 500; ++i) {
      // posix_spawn can return before the child has switched to the new program. Until then the
      // comparison is false, and the error_code form turns an unreadable /proc entry into another
      // try instead of an exception. The loop gives up after 500 tries of 10 ms, about 5 s.
      std::error_code ec;
      if (fs::equivalent("/proc/" + std::to_string(running_) + "/exe", program, ec)) return;
      ::usleep(10000);
    }
    FAIL() << "the copy did not start";
  }

  // Files outside the folder to remove, which links inside it point to.
  void make_outside() {
    zintra_test::write_file(path("outside/data.txt"), "data");
    zintra_test::write_file(path("outside/deep/more.txt"), "more");
  }
  void expect_outside_unchanged() {
    EXPECT_EQ(zintra_test::read_file(path("outside/data.txt")), "data");
    EXPECT_EQ(zintra_test::read_file(path("outside/deep/more.txt")), "more");
  }

  // -1 means that no copy runs. TearDown must test for it, since kill with pid -1 would signal
  // every process the user may signal.
  pid_t running_ = -1;
};

TEST_F(removal_standin, a_running_image_stays_and_everything_else_goes) {
  zintra_test::write_file(path("product/bin/libs/core.dll"), "dll");
  zintra_test::write_file(path("product/settings/app.ini"), "ini");
  run_copy("product/bin/setup.exe");

  EXPECT_FALSE(remove("product"));
  // The image also keeps its parent folders alive, so the result is false although its siblings
  // are gone.
  EXPECT_TRUE(zintra_test::exists(path("product/bin/setup.exe")));
  EXPECT_FALSE(is_entry(path("product/bin/libs")));
  EXPECT_FALSE(is_entry(path("product/settings")));

  // DeleteFileW refuses it as well; a copy of it is no image and goes.
  EXPECT_FALSE(DeleteFileW(w("product/bin/setup.exe").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The copy has the same content but is a file of its own that no process runs, so deleting it
  // succeeds.
  ASSERT_TRUE(CopyFileW(w("product/bin/setup.exe").c_str(), w("product/bin/copy.exe").c_str(), FALSE));
  EXPECT_TRUE(DeleteFileW(w("product/bin/copy.exe").c_str()));

  // It can be moved, and once the process has ended it can be deleted.
  ASSERT_TRUE(MoveFileExW(w("product/bin/setup.exe").c_str(), w("product/setup.old").c_str(), 0));
  // The refusal follows the file and not its path: under the new name setup.old it still stops the
  // removal.
  EXPECT_FALSE(remove("product"));
  ::kill(running_, SIGKILL);
  ::waitpid(running_, nullptr, 0);
  // The pid has been reaped and may be given to another process, so TearDown must not signal it.
  running_ = -1;
  EXPECT_TRUE(remove("product"));
  EXPECT_FALSE(is_entry(path("product")));
}

TEST_F(removal_standin, a_folder_that_is_a_link_goes_as_the_link) {
  make_outside();
  fs::create_directory_symlink(path("outside"), path("product"));
  EXPECT_TRUE(remove("product"));
  EXPECT_FALSE(is_entry(path("product")));
  expect_outside_unchanged();

  // With a trailing separator the link is still the entry that goes.
  fs::create_directory_symlink(path("outside"), path("product"));
  // On POSIX a trailing slash makes a path resolve through the link, so this form could reach the
  // outside folder instead of the link.
  EXPECT_TRUE(platform::remove_folder_recursively(w("product") + L"\\"));
  EXPECT_FALSE(is_entry(path("product")));
  expect_outside_unchanged();
}

TEST_F(removal_standin, links_inside_are_removed_as_entries_never_entered) {
  make_outside();
  struct link_case {
    const char* at;
    std::string to;
  };
  // The targets are a folder, a file, nothing at all, and a relative path, which resolves from the
  // link's own folder: ../outside/deep seen from product is outside/deep.
  const link_case links[] = {
      {"product/folder_link", path("outside")},
      {"product/bin/file_link", path("outside/data.txt")},
      {"product/bin/deep/dangling", path("outside/missing")},
      {"product/relative", "../outside/deep"},
  };
  // This comes before the links because create_symlink needs product/bin/deep to exist already.
  zintra_test::write_file(path("product/bin/deep/own.txt"), "own");
  for (const link_case& l : links) fs::create_symlink(l.to, path(l.at));
  EXPECT_TRUE(remove("product"));
  EXPECT_FALSE(is_entry(path("product")));
  expect_outside_unchanged();
}

TEST_F(removal_standin, what_cannot_be_deleted_stays_and_the_rest_goes) {
  zintra_test::write_file(path("product/a/keep.txt"), "k");
  zintra_test::write_file(path("product/a/go.txt"), "g");
  zintra_test::write_file(path("product/b/go.txt"), "g");
  // The fault makes one deletion fail, so the test can tell a removal that goes on after a failure
  // from one that stops there.
  platform::fault::arm("DeleteFileW", "product/a/keep.txt");
  EXPECT_FALSE(remove("product"));
  EXPECT_TRUE(zintra_test::exists(path("product/a/keep.txt")));
  EXPECT_FALSE(is_entry(path("product/a/go.txt")));
  EXPECT_FALSE(is_entry(path("product/b")));
  platform::fault::clear();
  // With the fault cleared, a second call finishes the half-done removal, so a failed one can
  // simply be repeated.
  EXPECT_TRUE(remove("product"));
}

// `levels` nested folders "d" below `top`, made by descriptor (the paths grow
// long), each with a file and a link back to the top; the path of the deepest.
std::string make_deep_tree(const std::string& top, int levels) {
  fs::create_directories(top);
  std::string deepest = top;
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    ::mkdirat(fd, "d", 0755);
    ::close(::openat(fd, "f", O_WRONLY | O_CREAT, 0644));
    ::symlinkat(top.c_str(), fd, "up");
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    deepest += "/d";
  }
  if (fd >= 0) ::close(fd);
  return deepest;
}

// The removal in a child whose limit of open files is `limit`.
bool remove_with_open_files(const std::wstring& folder, rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit low{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(2);
    ::_exit(platform::remove_folder_recursively(folder) ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(removal_standin, a_tree_of_any_depth_goes_with_few_open_files) {
  make_outside();
  make_deep_tree(path("product/bin"), 1500);
  EXPECT_TRUE(remove_with_open_files(w("product"), 400));
  EXPECT_FALSE(is_entry(path("product")));
  expect_outside_unchanged();

  // Deeper than a path can name, with a folder kept deep inside: the rest goes.
  const std::string deepest = make_deep_tree(path("product"), 5000);
  const std::string kept = deepest.substr(0, path("product").size() + 2 * 3000) + "/f";
  platform::fault::arm("DeleteFileW", kept);
  EXPECT_FALSE(remove_with_open_files(w("product"), 64));
  platform::fault::clear();
  struct stat st {};
  const int product = ::open(path("product").c_str(), O_RDONLY | O_DIRECTORY);
  int fd = product, depth = 0;
  while (fd >= 0 && ::fstatat(fd, "d", &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ++depth;
  }
  EXPECT_EQ(depth, 3000);  // the folder holding the kept file is the deepest left
  EXPECT_EQ(::fstatat(fd, "f", &st, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_NE(::fstatat(fd, "up", &st, AT_SYMLINK_NOFOLLOW), 0);
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(remove_with_open_files(w("product"), 64));
  EXPECT_FALSE(is_entry(path("product")));
}

// True therefore does not prove that the path is gone: a plain file also gives true and stays.
TEST_F(removal_standin, a_missing_folder_counts_as_gone_and_a_file_is_left_alone) {
  EXPECT_TRUE(remove("missing"));
  zintra_test::write_file(path("file.txt"), "f");
  EXPECT_TRUE(remove("file.txt"));
  EXPECT_TRUE(zintra_test::exists(path("file.txt")));
}

TEST_F(removal_standin, single_calls_take_a_link_not_its_target) {
  make_outside();
  fs::create_directory_symlink(path("outside"), path("folder_link"));
  fs::create_symlink(path("outside/data.txt"), path("file_link"));
  fs::create_symlink(path("outside/missing"), path("dangling"));
  // The directory bit comes from the link's target, so the dangling link has the reparse bit
  // alone.
  EXPECT_EQ(GetFileAttributesW(w("folder_link").c_str()), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(w("dangling").c_str()), FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(GetFileAttributesW(w("outside").c_str()), FILE_ATTRIBUTE_DIRECTORY);

  // RemoveDirectoryW refuses a link to a file and leaves it in place, which is why DeleteFileW can
  // still take it below.
  EXPECT_FALSE(RemoveDirectoryW(w("file_link").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(w("folder_link").c_str()));
  EXPECT_TRUE(DeleteFileW(w("file_link").c_str()));
  EXPECT_TRUE(DeleteFileW(w("dangling").c_str()));
  for (const char* entry : {"folder_link", "file_link", "dangling"}) EXPECT_FALSE(is_entry(path(entry))) << entry;
  expect_outside_unchanged();
}

TEST_F(removal_standin, same_entry_compares_the_entries_not_the_texts) {
  zintra_test::write_file(path("product/bin/x"), "x");
  fs::create_directory_symlink(path("product"), path("link"));
  struct row {
    std::string a, b;
    bool same;
  };
  const row rows[] = {
      {path("product"), path("product"), true},
      {path("product"), path("product/bin/.."), true},
      {path("product"), root() + "/./product", true},
      {path("product"), path("product/"), true},
      {path("product"), path("link"), false},        // a link is an entry of its own
      {path("link"), path("link/bin/.."), false},    // the folder it points to
      {path("product"), path("product/bin"), false},
      {path("product"), path("missing"), false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(platform::same_entry(platform::to_windows_path(r.a).value(), platform::to_windows_path(r.b).value()), r.same)
        << r.a << " " << r.b;
  }
}

}  // namespace
