// The profile root: where it is without HOME, and which roots are refused as
// not the user's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/system/profile.h"
#include "platform/system/profile_check.h"
#include "tests/support/profile_fixture.h"

namespace {

namespace fs = std::filesystem;

using profile_root = zintra_test::profile_fixture;

// Sets or removes an environment variable for the scope.
class scoped_env {
 public:
  // The old value is copied into old_ before the change, because setenv and unsetenv may
  // invalidate the pointer that getenv returned. had_ records that the variable existed, so one
  // that was set to an empty text comes back empty instead of being removed. A null value removes
  // the variable for the scope.
  scoped_env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~scoped_env() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Kept as a bare pointer and used again in the destructor, so the name must outlive the object.
  // The callers here pass string literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST_F(profile_root, without_home_the_home_comes_from_the_password_database) {
  scoped_env no_root("ZINTRA_PROFILE_ROOT", nullptr), no_data("XDG_DATA_HOME", nullptr), no_home("HOME", nullptr);
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(platform::profile_root(), std::string(user->pw_dir) + "/.local/share/zintra-profile");
  // This sits on top of no_data for the same variable. Destructors run in reverse order, so this
  // one removes the variable again and no_data then brings back the value from before the test.
  scoped_env relative("XDG_DATA_HOME", "relative/data");  // not a place the base-directory rules allow
  EXPECT_EQ(platform::profile_root(), std::string(user->pw_dir) + "/.local/share/zintra-profile");
}

struct root_case {
  const char* what;
  // Prepares the tree below `base` (a folder of this test, mode 0700) and
  // returns the profile root to check.
  std::string (*prepare)(const std::string& base);
  bool refused;
  bool gives_away = false;  // hands a folder to the user nobody (needs root)
};

std::string made(const std::string& path, mode_t mode) {
  // Creating folders applies the umask, so the mode is set separately afterwards: under a umask of
  // 022, a folder meant to be 0777 would otherwise end up as 0755. Only the last folder of the
  // path gets the mode.
  fs::create_directories(path);
  ::chmod(path.c_str(), mode);
  return path;
}

std::string owned_by_nobody(const std::string& path) {
  const passwd* nobody = ::getpwnam("nobody");
  // Giving a folder away normally needs root, and a failure is ignored here. Cases that depend on
  // it set gives_away, and the loop below skips them when it cannot work.
  if (nobody) (void)!::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid);
  return path;
}

// Makes `link` (below the profile root `<base>/p`) lead to `target`; the root.
std::string linked(const std::string& target, const std::string& link) {
  fs::create_directories(fs::path(link).parent_path());
  fs::create_symlink(target, link);
  return link.substr(0, link.find("/p/") + 2);
}

const root_case cases[] = {
    {"a new folder of the user", [](const std::string& b) { return made(b + "/p", 0700); }, false},
    {"a root that does not exist yet", [](const std::string& b) { return b + "/not/yet"; }, false},
    {"below a sticky folder anyone can write, as /tmp",
     [](const std::string& b) { return made(made(b + "/tmp", 01777) + "/p", 0755); }, false},
    {"a folder inside that only the user writes",
     [](const std::string& b) { made(b + "/p/AppData/Roaming/Zintra/bin", 0755); return b + "/p"; }, false},
    {"a link inside to a folder of the user elsewhere",
     [](const std::string& b) {
       linked(made(b + "/moved", 0755), b + "/p/AppData/Roaming/Zintra");
       return b + "/p";
     },
     false},
    {"a link inside that leads nowhere yet, below the user's folder",
     [](const std::string& b) { return linked(b + "/missing/Temp", b + "/p/AppData/Local/Temp"); }, false},
    {"a link inside to a file of the user", [](const std::string& b) {
       zintra_test::write_file(b + "/hive.json", "{}");
       return linked(b + "/hive.json", b + "/p/registry/HKCU.json");
     },
     false},
    {"a link inside to a large tree with an open folder off the stand-in's places",
     [](const std::string& b) {
       made(made(b + "/tree", 0755) + "/a/b/open", 0777);
       return linked(b + "/tree", b + "/p/Desktop/tree");
     },
     false},
    {"a link inside to a folder others can write",
     [](const std::string& b) { return linked(made(b + "/open", 0777), b + "/p/elsewhere"); }, true},
    {"a link inside to a folder below one others can write",
     [](const std::string& b) { return linked(made(made(b + "/open", 0777) + "/mine", 0755), b + "/p/Desktop"); },
     true},
    {"a link inside that leads nowhere yet, below a folder others can write",
     [](const std::string& b) { return linked(made(b + "/open", 0777) + "/Temp", b + "/p/AppData/Local/Temp"); },
     true},
    {"a relative link inside to a folder others can write",
     [](const std::string& b) {
       made(b + "/open", 0777);
       made(b + "/p", 0755);
       fs::create_directory_symlink("../open", b + "/p/registry");
       return b + "/p";
     },
     true},
    {"the temporary folder linked to another user's open folder",
     [](const std::string& b) {
       return linked(owned_by_nobody(made(b + "/open", 0777)), b + "/p/AppData/Local/Temp");
     },
     true, true},
    {"a link inside to a file of the user that others can write", [](const std::string& b) {
       zintra_test::write_file(b + "/hive.json", "{}");
       ::chmod((b + "/hive.json").c_str(), 0666);
       return linked(b + "/hive.json", b + "/p/registry/HKCU.json");
     },
     true},
    {"a link inside to a device that others can write",
     [](const std::string& b) { return linked("/dev/zero", b + "/p/AppData/Roaming/Zintra/settings/dump_type.txt"); },
     false},
    {"a link inside to a file of another user",
     [](const std::string& b) {
       zintra_test::write_file(b + "/hive.json", "{}");
       owned_by_nobody(b + "/hive.json");
       return linked(b + "/hive.json", b + "/p/registry/HKCU.json");
     },
     true, true},
    {"a linked folder whose temporary folder inside is another user's",
     [](const std::string& b) {
       owned_by_nobody(made(made(b + "/AppData", 0755) + "/Local/Temp", 0755));
       return linked(b + "/AppData", b + "/p/AppData");
     },
     true, true},
    {"a linked folder with a link inside, on the way to the pins, to an open folder",
     [](const std::string& b) {
       made(b + "/open", 0777);
       made(b + "/Roaming/Microsoft/Internet Explorer", 0755);
       fs::create_directory_symlink(b + "/open", b + "/Roaming/Microsoft/Internet Explorer/Quick Launch");
       return linked(b + "/Roaming", b + "/p/AppData/Roaming");
     },
     true},
    {"a root anyone can write", [](const std::string& b) { return made(b + "/p", 0777); }, true},
    {"a sticky root anyone can write", [](const std::string& b) { return made(b + "/p", 01777); }, true},
    {"a root of another user", [](const std::string& b) { return owned_by_nobody(made(b + "/p", 0700)); }, true,
     true},
    {"below a folder anyone can write, not sticky",
     [](const std::string& b) { return made(made(b + "/open", 0777) + "/p", 0755); }, true},
    {"a root not made yet below a folder anyone can write",
     [](const std::string& b) { return made(b + "/open", 0777) + "/p"; }, true},
    {"a planted bin anyone can write",
     [](const std::string& b) { made(b + "/p/AppData/Roaming/Zintra/bin", 0777); return b + "/p"; }, true},
    {"a bin of another user",
     [](const std::string& b) {
       owned_by_nobody(made(b + "/p/AppData/Roaming/Zintra/bin", 0755));
       return b + "/p";
     },
     true, true},
    {"a root that is a file", [](const std::string& b) { zintra_test::write_file(b + "/p", ""); return b + "/p"; },
     true},
    // Links that lead nowhere.
    {"a link loop where the stand-in uses nothing",
     [](const std::string& b) {
       made(b + "/p/Documents", 0755);
       fs::create_symlink("loop2", b + "/p/Documents/loop1");
       fs::create_symlink("loop1", b + "/p/Documents/loop2");
       return b + "/p";
     },
     false},
    {"a dangling link into a folder others can write, where the stand-in uses nothing",
     [](const std::string& b) { return linked(made(b + "/open", 0777) + "/gone", b + "/p/Documents/old"); }, false},
    {"a link loop at the temporary folder",
     [](const std::string& b) {
       made(b + "/p/AppData/Local", 0755);
       fs::create_symlink("Temp", b + "/p/AppData/Local/Temp");
       return b + "/p";
     },
     true},
    {"a link loop at the hive",
     [](const std::string& b) {
       made(b + "/p/registry", 0755);
       fs::create_symlink("HKCU.json", b + "/p/registry/HKCU.json");
       return b + "/p";
     },
     true},
};

// The files that the stand-in reads as state are held to the folders' rule;
// other files below the root are not its business.
struct file_case {
  const char* file;  // below the root
  bool state;
};

const file_case state_files[] = {
    {"registry/HKCU.json", true},
    {"registry/HKCU.lock", true},
    {"objects/.objects.lock", true},
    {"certs/ROOT/mine.pem", true},
    {"certs/CA/mine.pem", true},
    {"system.json", true},
    {"pending_file_renames.txt", true},
    {"Desktop/Zintra.lnk", true},
    {"Desktop/Other.LNK", true},
    {"AppData/Roaming/Microsoft/Windows/Start Menu/Zintra.lnk", true},
    {"AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zintra/Uninstall Zintra.lnk", true},
    {"AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/Zintra.lnk", true},
    {"AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/User Pinned/TaskBar/Zintra.lnk", true},
    {"AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/User Pinned/StartMenu/Zintra.lnk", true},
    {"Desktop/notes.txt", false},
    {"Desktop/folder/Zintra.lnk", false},
    {"AppData/Local/Temp/download.tmp", false},
    {"Documents/report.odt", false},
    {"AppData/Roaming/Zintra/bin/zintra.exe", false},
};

TEST_F(profile_root, files_of_state_that_others_own_or_can_write_are_refused) {
  const passwd* nobody = ::getpwnam("nobody");
  const bool can_give_away = ::geteuid() == 0 && nobody;
  int n = 0;
  for (const file_case& c : state_files) {
    for (const char* way : {"open to all", "owned by another user", "a hard link to another user's file"}) {
      SCOPED_TRACE(std::string(c.file) + ", " + way);
      if (std::string(way) != "open to all" && !can_give_away) continue;
      const std::string base = made(path(std::to_string(n++)), 0700);
      const std::string root = made(base + "/p", 0700);
      const std::string file = root + "/" + c.file;
      fs::create_directories(fs::path(file).parent_path());
      zintra_test::write_file(file, "x");
      EXPECT_EQ(platform::profile_root_problem(root), "");
      if (std::string(way) == "open to all") {
        ::chmod(file.c_str(), 0666);
      } else if (std::string(way) == "owned by another user") {
        owned_by_nobody(file);
      } else {
        const std::string theirs = base + "/theirs";
        zintra_test::write_file(theirs, "x");
        owned_by_nobody(theirs);
        fs::remove(file);
        fs::create_hard_link(theirs, file);
      }
      const std::string problem = platform::profile_root_problem(root);
      EXPECT_EQ(!problem.empty(), c.state) << problem;
      if (c.state) {
        EXPECT_NE(problem.find(file), std::string::npos) << problem;
      }
    }
  }
}

// A program's places may hold files of state: those are held to the rule.
TEST_F(profile_root, files_of_a_place_that_holds_state_are_checked) {
  const std::string root = made(path("p"), 0700);
  const std::string settings = root + "/AppData/Roaming/Zintra/settings";
  zintra_test::write_file(settings + "/dump_type.txt", "0");
  ::chmod((settings + "/dump_type.txt").c_str(), 0666);
  EXPECT_EQ(platform::places_problem(root, {{settings}}), "") << "a place whose files are not state";
  EXPECT_NE(platform::places_problem(root, {{settings, true}}), "");
  ::chmod((settings + "/dump_type.txt").c_str(), 0644);
  EXPECT_EQ(platform::places_problem(root, {{settings, true}}), "");
}

TEST_F(profile_root, roots_that_are_not_the_users_own_are_refused) {
  const bool can_give_away = ::geteuid() == 0 && ::getpwnam("nobody") != nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.gives_away && !can_give_away) continue;
    // The index of the case names its folder, so modes and owners left by one case cannot
    // influence the next.
    const std::string base = path(std::to_string(&c - cases));
    made(base, 0700);
    const std::string root = c.prepare(base);
    const std::string problem = platform::profile_root_problem(root);
    // An empty text means the root is accepted. Otherwise the text is the reason, printed when the
    // outcome differs from the table.
    EXPECT_EQ(!problem.empty(), c.refused) << problem;
  }
}

// A root whose path Windows could not have: every path that goes through the
// Windows form would name another folder, or none.
TEST_F(profile_root, roots_without_a_windows_form_are_refused) {
  const std::string base = made(path("base"), 0700);
  for (const char* c : {"\\", "\"", "<", ">", ":", "|", "?", "*", "\x01", "\t", "\n", "\x1f", "\x7f"}) {
    const std::string root = base + "/prof" + c + "x";
    SCOPED_TRACE(root);
    EXPECT_NE(platform::profile_root_problem(root), "");
    made(root, 0700);
    EXPECT_NE(platform::profile_root_problem(root), "");
  }
  // Names that Windows does not allow as a whole, and bytes that are not
  // UTF-8 (whose Windows form would name another folder), anywhere on the path.
  for (const char* name : {"prof.", "prof ", "CON", "con", "nul.txt", "Aux.tar.gz", "COM1", "com9.log", "LPT1",
                           "prn ", "CON/p", "prof\xff", "prof\xc3", "prof\xc0\xaf", "prof\xed\xa0\x80",
                           "prof\xf4\x90\x80\x80"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(platform::profile_root_problem(made(base + "/" + name, 0700)), "");
  }
  for (const char* name : {"prof x", "prof-\u00e9\u4e2d", "prof'x", "prof#x%y", ".prof", "prof.d", "CONx", "con-1",
                           "COM0", "LPT10", "nul_", "prof\xef\xbf\xbd", "prof\U0001F600"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::profile_root_problem(made(base + "/" + name, 0700)), "");
  }
}

// A program's own places below the root, through the links on their way.
TEST_F(profile_root, places_are_checked_through_links) {
  const std::string base = made(path("base"), 0700);
  const std::string root = made(base + "/p", 0700);
  const std::string moved = made(base + "/moved", 0755);
  fs::create_directories(root + "/AppData/Roaming");
  fs::create_directory_symlink(moved, root + "/AppData/Roaming/Zintra");
  const std::vector<platform::own_place> places = {
      {root + "/AppData/Roaming/Zintra/bin"}, {root + "/elsewhere/not/yet"}, {"/not/below/the/root"}};
  EXPECT_EQ(platform::profile_root_problem(root), "");
  EXPECT_EQ(platform::places_problem(root, places), "");
  made(moved + "/bin/libs", 0777);  // in a place
  EXPECT_EQ(platform::profile_root_problem(root), "") << "a linked tree is not walked";
  EXPECT_NE(platform::places_problem(root, places), "");
  ::chmod((moved + "/bin/libs").c_str(), 0755);
  made(moved + "/bin/libs/deeper", 0777);  // below a place's own folders
  EXPECT_EQ(platform::places_problem(root, places), "");
  ::chmod(moved.c_str(), 0777);
  EXPECT_NE(platform::profile_root_problem(root), "");
}

// The refusal ends the process before anything is written below the root.
TEST_F(profile_root, a_refused_root_ends_the_process_with_code_1) {
  const std::string planted = made(path("planted"), 0777);
  // The statement runs in a child process, so the variable it sets does not reach the tests that
  // follow.
  ASSERT_EXIT(
      {
        ::setenv("ZINTRA_PROFILE_ROOT", planted.c_str(), 1);
        platform::profile_folder("registry");
      },
      ::testing::ExitedWithCode(1), "refusing the profile root .*planted.*writable by other users");
  // The child worked on the same file system, so a folder it had created before ending would show
  // up here.
  EXPECT_TRUE(fs::is_empty(planted));
}

}  // namespace
