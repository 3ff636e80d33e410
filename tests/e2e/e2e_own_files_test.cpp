// The installer executable on profiles where something else has the name of
// one of the stand-in's own files or guards: a FIFO, links to a FIFO and to
// /dev/zero, a 64 GB sparse file, a folder, a file without read rights, deep
// nesting; stopped processes holding the stand-in's locks. Every mode ends in
// time, nothing crashes, and the next run works.

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"
#include "tests/support/stopped_lock_holder.h"

namespace {

namespace fs = std::filesystem;

// Well above the longest bounded wait of a run (5 s per lock), well below a hang.
constexpr int run_limit_ms = 40000;

struct shape {
  const char* name;
  std::function<void(const std::string& at, const std::string& elsewhere)> make;
};

std::string nested(std::size_t levels) {
  std::string out;
  out.reserve(levels * 6 + 1);
  for (std::size_t i = 0; i < levels; ++i) out += "{\"a\":";
  out += "1";
  out.append(levels, '}');
  return out;
}

void write(const std::string& at, const std::string& text) { zintra_test::write_file(at, text); }

const std::vector<shape>& shapes() {
  static const std::vector<shape> all = {
      {"a FIFO", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0644); }},
      {"a link to a FIFO",
       [](const std::string& at, const std::string& elsewhere) {
         ::mkfifo((elsewhere + "/fifo").c_str(), 0644);
         fs::create_symlink(elsewhere + "/fifo", at);
       }},
      {"a link to /dev/zero", [](const std::string& at, const std::string&) { fs::create_symlink("/dev/zero", at); }},
      {"a 64 GB sparse file",
       [](const std::string& at, const std::string&) {
         const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT, 0644);
         if (fd >= 0 && ::ftruncate(fd, off_t{64} << 30) == 0) ::close(fd);
       }},
      {"a folder", [](const std::string& at, const std::string&) { fs::create_directories(at + "/inside"); }},
      // Root reads it all the same; as the user it reads as unreadable.
      {"a file without read rights",
       [](const std::string& at, const std::string&) {
         write(at, "{}");
         ::chmod(at.c_str(), 0);
       }},
      {"two million opening brackets", [](const std::string& at, const std::string&) { write(at, std::string(2'000'000, '[')); }},
      {"150,000 nested objects", [](const std::string& at, const std::string&) { write(at, nested(150'000)); }},
  };
  return all;
}

class e2e_own_files : public e2e::installer_fixture {
 protected:
  static e2e::run_result run(const std::string& profile, const QString& mode) {
    return e2e::run(zintra_test::installer_exe(), {mode}, profile, {}, run_limit_ms);
  }

  static bool crashed(const std::string& profile) {
    return fs::exists(profile + "/AppData/Roaming/Zintra/reports/crash.log");
  }

  static bool installed(const std::string& profile) {
    return e2e::hive(profile).value("Software\\zintra.desktop", "path").has_value();
  }

  // Install, update, uninstall and install again: each ends in time with
  // `code` (0 by default), without a crash; the last run records the install.
  void run_every_mode(const std::string& profile, int code = 0) {
    for (const char* mode : {"-update_final", "-update", "-uninstall", "-update_final"}) {
      SCOPED_TRACE(mode);
      const auto started = std::chrono::steady_clock::now();
      const e2e::run_result result = run(profile, mode);
      ASSERT_TRUE(result.finished) << "still running after " << run_limit_ms << " ms";
      EXPECT_EQ(result.exit_code, code);
      EXPECT_FALSE(crashed(profile));
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(run_limit_ms));
      // The temporary copies a mode starts end before the next mode.
      const e2e::layout at(profile);
      EXPECT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at.temp).empty(); }, 10000));
      if (std::string(mode) == "-uninstall") {
        EXPECT_FALSE(fs::exists(at.product));
      }
    }
    EXPECT_TRUE(installed(profile));
  }
};

TEST_F(e2e_own_files, whatever_has_the_name_of_a_file_of_the_stand_in_no_mode_hangs_or_crashes) {
  const char* const files[] = {
      "registry/HKCU.json",
      "system.json",
      "AppData/Roaming/Zintra/settings/dump_type.txt",
      "certs/ROOT/planted.pem",
      "certs/CA/planted.pem",
      "Desktop/Other.lnk",
      "pending_file_renames.txt",
  };
  int n = 0;
  for (const char* file : files) {
    for (const shape& s : shapes()) {
      SCOPED_TRACE(std::string(s.name) + " at " + file);
      const std::string profile = case_root("case" + std::to_string(n++));
      const std::string at = profile + "/" + file;
      fs::create_directories(fs::path(at).parent_path());
      fs::create_directories(profile + "/elsewhere");
      s.make(at, profile + "/elsewhere");
      run_every_mode(profile);
      e2e::kill_processes_below(profile);
    }
  }
}

// Nothing is deleted to make room for a file of the stand-in: what is in its
// place is kept beside it under a new name, once, and every run works.
TEST_F(e2e_own_files, what_stands_in_the_place_of_a_file_of_the_stand_in_is_kept_under_a_new_name) {
  const char* const files[] = {
      "registry/HKCU.lock",
      "objects/.objects.lock",
      "AppData/Roaming/Zintra/settings/dump_type.txt",
      "registry/HKCU.json",
      "pending_file_renames.txt",
      "Desktop/Zintra.lnk",
  };
  struct kept_shape {
    const char* name;
    mode_t kind;
  };
  const kept_shape kept_shapes[] = {{"a folder holding a file", S_IFDIR}, {"a socket", S_IFSOCK}};
  int n = 0;
  for (const char* file : files) {
    for (const kept_shape& s : kept_shapes) {
      SCOPED_TRACE(std::string(s.name) + " at " + file);
      const std::string profile = case_root("kept" + std::to_string(n++));
      const std::string at = profile + "/" + file;
      fs::create_directories(fs::path(at).parent_path());
      if (s.kind == S_IFDIR)
        zintra_test::write_file(at + "/inside/theirs.txt", "the user's");
      else
        ASSERT_EQ(::mknod(at.c_str(), S_IFSOCK | 0644, 0), 0);

      for (const char* mode : {"-update_final", "-update", "-update_final"}) {
        SCOPED_TRACE(mode);
        const e2e::run_result result = run(profile, mode);
        ASSERT_TRUE(result.finished) << "still running after " << run_limit_ms << " ms";
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_TRUE(e2e::wait_for([&] { return e2e::processes_below(profile + "/AppData/Local/Temp").empty(); },
                                  10000));
      }
      EXPECT_TRUE(installed(profile));
      const fs::file_status aside = fs::symlink_status(at + ".broken");
      if (s.kind == S_IFDIR) {
        EXPECT_EQ(zintra_test::read_file(at + ".broken/inside/theirs.txt"), "the user's");
      } else {
        EXPECT_TRUE(fs::is_socket(aside));
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(at + ".broken.1")));
      const fs::file_status now = fs::symlink_status(at);
      EXPECT_TRUE(fs::is_regular_file(now) || !fs::exists(now));  // a setting that is not written stays absent
      e2e::kill_processes_below(profile);
    }
  }
}

TEST_F(e2e_own_files, a_stopped_holder_of_any_lock_of_the_stand_in_lets_every_mode_end_in_time) {
  struct lock_case {
    const char* name;
    const char* file;
    int code;  // of the modes while the holder is stopped
  };
  const lock_case cases[] = {
      {"the kernel objects' guard", "objects/.objects.lock", 0},
      {"the installer's semaphore", "objects/{8E48C833-A05F-4882-8FC6-875DA963D006}.sem", 0},
      {"the messenger's semaphore", "objects/{D52621EF-E111-4ECA-86F5-307807AF8700}.sem", 0},
      {"the hive's lock", "registry/HKCU.lock", 10},
  };
  int n = 0;
  for (const lock_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string profile = case_root("lock" + std::to_string(n++));
    {
      const std::string file = profile + "/" + c.file;
      fs::create_directories(fs::path(file).parent_path());
      if (!fs::exists(file)) zintra_test::write_file(file, "");
      zintra_test::stopped_lock_holder holder(file);
      ASSERT_TRUE(holder.holds());
      for (const char* mode : {"-update_final", "-update", "-uninstall"}) {
        SCOPED_TRACE(mode);
        const e2e::run_result result = run(profile, mode);
        ASSERT_TRUE(result.finished) << "still running after " << run_limit_ms << " ms";
        if (std::string(mode) == "-update_final") {
          EXPECT_EQ(result.exit_code, c.code);
        }
        EXPECT_FALSE(crashed(profile));
      }
      e2e::kill_processes_below(profile);
    }
    // With the holder gone every mode works.
    run_every_mode(profile);
    e2e::kill_processes_below(profile);
  }
}

TEST_F(e2e_own_files, with_the_guards_name_taken_a_final_update_closes_the_running_messenger_first) {
  const e2e::layout at(root());
  ASSERT_EQ(run(root(), "-update_final").exit_code, 0);
  ASSERT_TRUE(e2e::wait_for(e2e::messenger_semaphore_exists, 10000));
  ASSERT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at.temp).empty(); }, 10000));
  const std::string guard = at.objects + "/.objects.lock";
  fs::create_directories(root() + "/elsewhere");
  for (const shape& s : shapes()) {
    const std::string name = s.name;
    if (name != "a FIFO" && name != "a link to a FIFO" && name != "a link to /dev/zero" && name != "a folder") continue;
    SCOPED_TRACE(name);
    const std::vector<int> before = e2e::processes_below(at.bin);
    ASSERT_EQ(before.size(), 1u);
    std::error_code ec;
    fs::remove_all(guard, ec);
    fs::remove(root() + "/elsewhere/fifo", ec);
    s.make(guard, root() + "/elsewhere");

    const e2e::run_result result = run(root(), "-update_final");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0);
    // The messenger that ran is gone, and one new messenger holds the semaphore.
    EXPECT_TRUE(e2e::wait_until_gone(before[0], 5000));
    EXPECT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at.bin).size() == 1; }, 10000));
    EXPECT_NE(e2e::processes_below(at.bin), before);
    EXPECT_TRUE(e2e::messenger_semaphore_exists());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(guard)));
    ASSERT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at.temp).empty(); }, 10000));
  }
}

TEST_F(e2e_own_files, the_uninstall_removes_a_deep_tree_under_a_low_limit_of_open_files) {
  const e2e::layout at(root());
  ASSERT_EQ(run(root(), "-update_final").exit_code, 0);
  ASSERT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at.temp).empty(); }, 10000));
  int fd = ::open(at.bin.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 1500 && fd >= 0; ++i) {
    ::mkdirat(fd, "d", 0755);
    ::close(::openat(fd, "f", O_WRONLY | O_CREAT, 0644));
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);

  // The uninstall and the temporary copy it starts run with at most 400 open files.
  const e2e::run_result result =
      e2e::run("/bin/sh", {"-c", "ulimit -n 400 && exec \"$0\" -uninstall", zintra_test::installer_exe()}, root(), {},
               run_limit_ms);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(e2e::wait_for([&] { return !fs::exists(at.product); }, 20000));
}

}  // namespace
