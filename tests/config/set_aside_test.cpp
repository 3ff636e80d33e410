// What stands in the place of a file of the stand-in is kept under a new name
// beside it, never deleted nor written over.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/system/set_aside.h"
#include "tests/support/profile_fixture.h"

namespace {

namespace fs = std::filesystem;

class set_aside : public zintra_test::profile_fixture {
 protected:
  bool is_entry(const std::string& relative) const { return fs::exists(fs::symlink_status(path(relative))); }
};

TEST_F(set_aside, takes_the_first_free_name_and_never_replaces_what_has_one) {
  zintra_test::write_file(path("own.txt.broken"), "earlier");
  fs::create_directories(path("own.txt.broken.1"));  // empty: a rename could replace it
  fs::create_directories(path("own.txt/inside"));
  zintra_test::write_file(path("own.txt/inside/file"), "theirs");

  EXPECT_EQ(platform::set_aside(path("own.txt")), path("own.txt.broken.2"));
  EXPECT_FALSE(is_entry("own.txt"));
  EXPECT_EQ(zintra_test::read_file(path("own.txt.broken.2/inside/file")), "theirs");
  EXPECT_EQ(zintra_test::read_file(path("own.txt.broken")), "earlier");
  EXPECT_TRUE(fs::is_empty(path("own.txt.broken.1")));

  EXPECT_EQ(platform::set_aside(path("missing")), "");
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(set_aside, an_entry_put_in_the_place_of_the_one_seen_is_put_back) {
  fs::create_directories(path("guard"));
  struct stat seen {};
  ASSERT_EQ(::lstat(path("guard").c_str(), &seen), 0);
  // Another process set the folder aside and made its file in the meantime.
  ASSERT_EQ(::rename(path("guard").c_str(), path("elsewhere").c_str()), 0);
  zintra_test::write_file(path("guard"), "another process's");

  EXPECT_EQ(platform::set_aside(path("guard"), &seen), "");
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(zintra_test::read_file(path("guard")), "another process's");
  EXPECT_FALSE(is_entry("guard.broken"));
}

TEST_F(set_aside, unless_regular_keeps_files_and_the_links_used_and_sets_aside_the_rest) {
  zintra_test::write_file(path("target"), "linked");
  fs::create_directories(path("folder"));
  struct row {
    const char* name;
    void (*make)(const std::string& at, const std::string& root);
    bool set_aside;  // when links are followed; a link that is replaced stays
  };
  const row rows[] = {
      {"nothing", [](const std::string&, const std::string&) {}, false},
      {"a regular file", [](const std::string& at, const std::string&) { zintra_test::write_file(at, "own"); },
       false},
      {"a link to a regular file",
       [](const std::string& at, const std::string& root) { fs::create_symlink(root + "/target", at); }, false},
      {"a dangling link",
       [](const std::string& at, const std::string& root) { fs::create_symlink(root + "/missing", at); }, false},
      {"a folder with a file",
       [](const std::string& at, const std::string&) { zintra_test::write_file(at + "/inside", "theirs"); }, true},
      {"a FIFO", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0644); }, true},
      {"a socket", [](const std::string& at, const std::string&) { ::mknod(at.c_str(), S_IFSOCK | 0644, 0); }, true},
      {"a link to a folder",
       [](const std::string& at, const std::string& root) { fs::create_directory_symlink(root + "/folder", at); },
       true},
      {"a link to /dev/null", [](const std::string& at, const std::string&) { fs::create_symlink("/dev/null", at); },
       true},
  };
  int n = 0;
  for (const auto links : {platform::link_at_name::followed, platform::link_at_name::replaced}) {
    const bool followed = links == platform::link_at_name::followed;
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (followed ? ", links followed" : ", links replaced"));
      const std::string at = path("own" + std::to_string(n++));
      r.make(at, root());
      struct stat before {};
      const bool was = ::lstat(at.c_str(), &before) == 0;

      EXPECT_TRUE(platform::set_aside_unless_regular(at, links));
      struct stat aside {}, now {};
      if (r.set_aside && (followed || !S_ISLNK(before.st_mode))) {
        ASSERT_EQ(::lstat((at + ".broken").c_str(), &aside), 0);
        EXPECT_EQ(aside.st_ino, before.st_ino);  // the entry itself, a link as the link
        EXPECT_NE(::lstat(at.c_str(), &now), 0);
      } else {
        EXPECT_NE(::lstat((at + ".broken").c_str(), &aside), 0);
        EXPECT_EQ(::lstat(at.c_str(), &now) == 0, was);
      }
    }
  }
  EXPECT_EQ(zintra_test::read_file(path("target")), "linked");
  EXPECT_TRUE(fs::is_directory(path("folder")));
}

}  // namespace
