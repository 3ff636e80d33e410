// The careful read of the stand-in's own files: only a regular file within
// its bound is read (a setting's start up to its bound), nothing blocks, and
// system.json in any shape reads as absent (the defaults) or as what it says.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/own_file_read.h"
#include "platform/system/system_info.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/required.h"

namespace {

namespace fs = std::filesystem;
using platform::own_file_read;

// The shapes a file of the stand-in may take, read with a bound of 1000
// bytes: whole (read_own_file), and from its start (read_own_file_start).
struct shape {
  const char* name;
  void (*make)(const std::string& at, const std::string& root);
  own_file_read expected;
  std::string content;
  own_file_read start_expected;
  std::string start;  // what the start read gives
  bool whole;         // whether the file ended within the start
};

const std::vector<shape>& shapes() {
  static const std::vector<shape> all = {
      {"nothing there", [](const std::string&, const std::string&) {}, own_file_read::absent, "",
       own_file_read::absent, "", false},
      {"a missing folder on the way", [](const std::string&, const std::string&) {}, own_file_read::absent, "",
       own_file_read::absent, "", false},
      {"a file at the bound",
       [](const std::string& at, const std::string&) { zintra_test::write_file(at, std::string(1000, 'x')); },
       own_file_read::ok, std::string(1000, 'x'), own_file_read::ok, std::string(1000, 'x'), true},
      {"an empty file", [](const std::string& at, const std::string&) { zintra_test::write_file(at, ""); },
       own_file_read::ok, "", own_file_read::ok, "", true},
      {"one byte over the bound",
       [](const std::string& at, const std::string&) {
         zintra_test::write_file(at, std::string(1000, 'x') + "y");
       },
       own_file_read::too_large, "", own_file_read::ok, std::string(1000, 'x'), false},
      {"a 64 GB sparse file",
       [](const std::string& at, const std::string&) {
         zintra_test::write_file(at, "2");
         fs::resize_file(at, std::uintmax_t{64} << 30);
       },
       own_file_read::too_large, "", own_file_read::ok, "2" + std::string(999, '\0'), false},
      {"a FIFO", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0644); },
       own_file_read::not_regular, "", own_file_read::not_regular, "", false},
      {"a link to a FIFO",
       [](const std::string& at, const std::string& root) {
         ::mkfifo((root + "/fifo").c_str(), 0644);
         fs::create_symlink(root + "/fifo", at);
       },
       own_file_read::not_regular, "", own_file_read::not_regular, "", false},
      {"a link to /dev/zero", [](const std::string& at, const std::string&) { fs::create_symlink("/dev/zero", at); },
       own_file_read::not_regular, "", own_file_read::not_regular, "", false},
      {"a folder", [](const std::string& at, const std::string&) { fs::create_directories(at + "/in"); },
       own_file_read::not_regular, "", own_file_read::not_regular, "", false},
      {"a link to a regular file",
       [](const std::string& at, const std::string& root) {
         zintra_test::write_file(root + "/target", "linked");
         fs::create_symlink(root + "/target", at);
       },
       own_file_read::ok, "linked", own_file_read::ok, "linked", true},
  };
  return all;
}

class own_file : public zintra_test::profile_fixture {
 protected:
  // Makes the shape at path("file") and returns the path to read.
  std::string make(const shape& s) {
    const std::string at = path("file");
    fs::remove_all(at);
    fs::remove(path("fifo"));
    fs::remove(path("target"));
    s.make(at, root());
    return std::string(s.name) == "a missing folder on the way" ? path("missing/file") : at;
  }
};

TEST_F(own_file, only_a_regular_file_within_its_bound_is_read) {
  for (const shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    const std::string file = make(s);
    std::string out = "left over";
    EXPECT_EQ(platform::read_own_file(file, 1000, out), s.expected);
    EXPECT_EQ(out, s.content);
  }
}

// A setting is read from its first bytes: a longer file is read up to the
// bound (a sparse one without reading its hole), anything else as above.
TEST_F(own_file, the_start_of_a_regular_file_is_read_up_to_the_bound) {
  for (const shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    const std::string file = make(s);
    std::string out = "left over";
    bool whole = !s.whole;
    EXPECT_EQ(platform::read_own_file_start(file, 1000, out, whole), s.start_expected);
    EXPECT_EQ(out, s.start);
    EXPECT_EQ(whole, s.whole);
  }
}

TEST_F(own_file, a_file_the_user_may_not_read_is_unreadable) {
  const passwd* nobody = ::getpwnam("nobody");
  ZINTRA_REQUIRE(::geteuid() == 0 && nobody, "needs root to act as the user nobody");
  const std::string folder = path("nobody");
  fs::create_directories(folder);
  zintra_test::write_file(folder + "/file", "secret");
  ::chmod((folder + "/file").c_str(), 0);
  ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chown((folder + "/file").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
    std::string out;
    ::_exit(platform::read_own_file(folder + "/file", 1000, out) == own_file_read::unreadable && out.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(own_file, a_setting_that_is_no_regular_file_is_set_aside_and_reads_as_absent) {
  const std::string at = path("settings/dump_type.txt");
  zintra_test::write_file(at + "/in/file", "theirs");
  std::string out = "left over";
  bool whole = false;
  EXPECT_EQ(platform::read_own_setting(at, 1000, out, whole), own_file_read::absent);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
  EXPECT_EQ(zintra_test::read_file(at + ".broken/in/file"), "theirs");

  // A file, also one over the bound, stays where it is, and its start is read.
  for (const std::string& text : {std::string("2"), std::string(1001, ' ')}) {
    zintra_test::write_file(at, text);
    EXPECT_EQ(platform::read_own_setting(at, 1000, out, whole), own_file_read::ok);
    EXPECT_EQ(out, text.substr(0, 1000));
    EXPECT_EQ(whole, text.size() <= 1000);
    EXPECT_EQ(zintra_test::read_file(at), text);
  }
  EXPECT_FALSE(fs::exists(at + ".broken.1"));
}

TEST_F(own_file, system_json_that_is_no_regular_file_within_its_bound_reads_as_absent) {
  const std::string at = path("system.json");
  std::string nested;
  for (int i = 0; i < 150'000; ++i) nested += "{\"a\":";
  nested += "1" + std::string(150'000, '}');
  const struct {
    const char* name;
    std::string text;  // empty: a FIFO
  } rows[] = {
      {"a FIFO", ""},
      {"two million opening brackets", std::string(2'000'000, '[')},
      {"150,000 nested objects", nested},
      {"a version after 1 MiB of blanks", std::string(1 << 20, ' ') + R"({"version":[6,1]})"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(at);
    if (r.text.empty())
      ::mkfifo(at.c_str(), 0644);
    else
      zintra_test::write_file(at, r.text);
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 2u);
  }
  // Within the bound, what it says counts.
  zintra_test::write_file(at, std::string(1000, ' ') + R"({"version":[6,1]})");
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMinorVersion, 1u);
}

}  // namespace
