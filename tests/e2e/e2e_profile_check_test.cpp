// The profile check holds what the stand-in uses, end to end: a root whose
// Windows form names another folder, or a name Windows does not allow, is
// refused in every mode; so is a profile whose files of state another user
// owns or can write, before and after an install; the stand-in's own writes
// never make the next run refuse; and a link that leads nowhere refuses only
// at one of the stand-in's places.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"
#include "tests/support/required.h"

namespace {

namespace fs = std::filesystem;

class e2e_profile_check : public e2e::installer_fixture {
 protected:
  static const passwd* require_nobody() {
    const passwd* nobody = ::getpwnam("nobody");
    return ::geteuid() == 0 ? nobody : nullptr;
  }

  static std::string made(const std::string& folder, mode_t mode) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), mode);
    return folder;
  }

  static void give_to(const passwd* user, const std::string& path) {
    ASSERT_EQ(::lchown(path.c_str(), user->pw_uid, user->pw_gid), 0) << path;
  }

  // Every mode on `profile` ends with 1 before anything is written, and its
  // one line on standard error holds `named`.
  static void expect_refused_in_every_mode(const std::string& profile, const std::string& watched,
                                           const std::string& named) {
    const std::vector<std::string> before = e2e::entries_below(watched);
    for (const std::vector<std::string>& mode : e2e::every_mode) {
      SCOPED_TRACE(mode.front());
      const e2e::checked_run run = e2e::run_capturing_errors(mode, profile);
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.errors.find("refusing the profile root"), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find(named), std::string::npos) << run.errors;
      EXPECT_EQ(e2e::entries_below(watched), before) << "a refused run wrote into the profile";
    }
  }

  static void install(const std::string& profile) {
    const e2e::run_result result = e2e::run(zintra_test::installer_exe(), {"-update_final"}, profile);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exit_code, 0);
    e2e::kill_processes_below(profile);
  }
};

// The root's bytes, given its U+FFFD sibling: that is the folder a lossy
// Windows form would name, made beforehand by another user and open to all.
TEST_F(e2e_profile_check, a_root_that_is_not_utf8_is_refused_and_its_lookalike_stays_untouched) {
  const passwd* nobody = require_nobody();
  ZINTRA_REQUIRE(nobody, "giving a folder to another user needs root and the user nobody");
  const std::string base = case_root("base");
  const std::string profile = made(base + "/zprof\xff", 0700);
  const std::string lookalike = made(base + "/zprof\xef\xbf\xbd", 0777);
  give_to(nobody, lookalike);
  expect_refused_in_every_mode(profile, base, "not UTF-8");
  EXPECT_TRUE(fs::is_empty(lookalike));
  EXPECT_TRUE(fs::is_empty(profile));
}

TEST_F(e2e_profile_check, roots_with_a_name_that_windows_does_not_allow_are_refused) {
  int n = 0;
  for (const char* name : {"prof.", "prof ", "CON", "nul.txt", "Com1.log", "lpt9"}) {
    SCOPED_TRACE(name);
    const std::string base = case_root("base" + std::to_string(n++));
    const std::string profile = made(base + "/" + name, 0700);
    expect_refused_in_every_mode(profile, base, name);
  }
}

// A file of state that another user can write is refused wherever it is read
// from: on a fresh root, and among what an install left.
TEST_F(e2e_profile_check, files_of_state_that_another_user_owns_or_can_write_are_refused_in_every_mode) {
  const passwd* nobody = require_nobody();
  ZINTRA_REQUIRE(nobody, "giving a file to another user needs root and the user nobody");
  const std::string theirs_folder = made(path("theirs"), 0755);
  struct way {
    const char* what;
    std::function<void(const std::string& file)> make;
  };
  const way ways[] = {
      {"open to all", [](const std::string& file) { ::chmod(file.c_str(), 0666); }},
      {"owned by another user", [&](const std::string& file) { give_to(nobody, file); }},
      {"a hard link to another user's open file",
       [&](const std::string& file) {
         const std::string theirs = theirs_folder + "/" + fs::path(file).filename().string();
         fs::remove(theirs);
         fs::copy_file(file, theirs);
         give_to(nobody, theirs);
         ::chmod(theirs.c_str(), 0666);
         fs::remove(file);
         fs::create_hard_link(theirs, file);
       }},
  };
  const char* const files[] = {"registry/HKCU.json", "AppData/Roaming/Zintra/settings/dump_type.txt",
                               "certs/ROOT/extra.pem", "Desktop/Zintra.lnk"};
  int n = 0;
  for (const bool installed : {false, true}) {
    for (const char* file : files) {
      for (const way& w : ways) {
        SCOPED_TRACE(std::string(installed ? "after an install: " : "on a fresh root: ") + file + ", " + w.what);
        const std::string profile = case_root("case" + std::to_string(n++));
        if (installed) install(profile);
        const std::string at = profile + "/" + file;
        if (!fs::exists(at)) {
          fs::create_directories(fs::path(at).parent_path());
          zintra_test::write_file(at, file == std::string("registry/HKCU.json") ? R"({"keys": {}})" : "1\n");
        }
        const std::string hive_before = zintra_test::read_file(profile + "/registry/HKCU.json");
        w.make(at);
        expect_refused_in_every_mode(profile, profile, at);
        EXPECT_EQ(zintra_test::read_file(profile + "/registry/HKCU.json"), hive_before);
      }
    }
  }
}

// Under umask 000 the stand-in's files and folders still come out closed to
// others, so the second run is not refused.
TEST_F(e2e_profile_check, runs_under_an_open_umask_leave_a_profile_that_the_next_run_accepts) {
  const std::string profile = case_root("open-umask");
  const mode_t saved = ::umask(0);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const e2e::checked_run result = e2e::run_capturing_errors({"-update_final"}, profile, 60000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    e2e::kill_processes_below(profile);
  }
  ::umask(saved);
  for (const std::string& entry : e2e::entries_below(profile)) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
    if (!S_ISLNK(st.st_mode)) {
      EXPECT_EQ(st.st_mode & 022, 0u) << entry;
    }
  }
}

// A link that leads nowhere where the stand-in uses nothing is harmless; at
// one of its places it refuses the run before anything is written there.
TEST_F(e2e_profile_check, a_link_that_leads_nowhere_refuses_only_at_a_place_of_the_stand_in) {
  {
    const std::string profile = case_root("documents");
    fs::create_directories(profile + "/Documents");
    fs::create_symlink("loop2", profile + "/Documents/loop1");
    fs::create_symlink("loop1", profile + "/Documents/loop2");
    fs::create_symlink(profile + "/nowhere/at/all", profile + "/Documents/dangling");
    install(profile);
    EXPECT_TRUE(e2e::hive(profile).value("Software\\zintra.desktop", "path").has_value());
  }
  int n = 0;
  for (const char* place : {"AppData/Local/Temp", "registry"}) {
    SCOPED_TRACE(place);
    const std::string profile = case_root("loop" + std::to_string(n++));
    const std::string at = profile + "/" + place;
    fs::create_directories(fs::path(at).parent_path());
    fs::create_symlink(at + "-loop", at);
    fs::create_symlink(at, at + "-loop");
    expect_refused_in_every_mode(profile, profile, at);
  }
}

}  // namespace
