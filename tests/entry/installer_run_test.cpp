// The real installer executable on a fresh profile root: the clean-up modes,
// the command line in the install log, and the single-instance guard.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "config/config.h"
#include "installer/logic/paths.h"
#include "platform/process/semaphore.h"
#include "platform/system/scoped_handle.h"
#include "tests/support/product_fixture.h"

namespace {

// Runs the installer as a child process. start() enters each child in started_, wait_exit() takes
// it out once it is reaped, and what is left at the end is killed.
class installer_run : public zintra_test::product_fixture {
 protected:
  void TearDown() override {
    // These are children that timed out or were never waited for. They go before the base
    // teardown, so that none is still running in the profile root by then.
    for (pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    product_fixture::TearDown();
  }

  // The installer beside this test executable (both live in <build>/bin).
  static std::string exe() {
    char self[4096] = {};
    // readlink writes no terminating zero, so the length it returns sets the end of the text. On
    // failure the length is -1, the folder stays empty, and the build folder's bin is used
    // instead.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
    folder = folder.substr(0, folder.rfind('/'));
    return (folder.empty() ? zintra_test::build_dir() + "/bin" : folder) + "/zintrasetup.exe";
  }

  // Returns without waiting. The arguments are laid out before the fork, so that the child has
  // only system calls to make before it becomes the installer; if execv fails, it ends with code
  // 127.
  pid_t start(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{exe()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, which must not change or grow from here on.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The installer must not outlive the test, nor write into its output.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // Only standard output and standard error are redirected; standard input stays that of the
      // test.
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    EXPECT_GT(pid, 0);
    started_.push_back(pid);
    return pid;
  }

  // The exit code, or -1 when the process did not end within the time.
  int wait_exit(pid_t pid, int timeout_ms = 20000) {
    // Polls every 20 ms, so the default of 20000 ms allows 1000 polls. WNOHANG makes waitpid
    // return 0 while the child is still running.
    for (int waited = 0; waited < timeout_ms; waited += 20) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        // A reaped pid may be given to another process, so it must not stay in the list that
        // TearDown kills.
        started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
        // A death by signal is reported as 128 plus the signal number, as shells do: SIGKILL is 9
        // and gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The pid stays in started_, so the teardown still ends the process.
    return -1;
  }

  int run(const std::vector<std::string>& arguments) { return wait_exit(start(arguments)); }

  std::vector<std::string> log_files() const {
    // A folder that does not exist yet gives an empty list, which lets a test poll until the first
    // log appears.
    QDir logs(QString::fromStdString(path("AppData/Local/Temp/corvane.install")));
    std::vector<std::string> files;
    for (const QString& name : logs.entryList({"*.log"}, QDir::Files, QDir::Name))
      files.push_back(logs.filePath(name).toStdString());
    return files;
  }

  // The lines of the only log file, without their CR LF.
  std::vector<std::string> log_lines() const {
    auto files = log_files();
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. Hence
    // the separate check for an empty list.
    EXPECT_EQ(files.size(), 1u);
    std::vector<std::string> lines;
    if (files.empty()) return lines;
    std::string text = zintra_test::read_file(files.front());
    for (std::size_t start = 0; start < text.size();) {
      auto end = text.find("\r\n", start);
      // A last line without CR LF runs to the end of the text. "a\r\nb" gives "a" and "b", and
      // "a\r\n" gives only "a", because start then equals the size.
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  // Opens the semaphore but never creates it, and the handle closes on return. A probe that kept
  // its handle would itself keep the guard alive.
  static bool guard_held() {
    const std::string name(config::get_config()->string(config::values::installer_main_instance_mutex_win));
    scoped_handle opened(OpenSemaphoreA(SYNCHRONIZE, FALSE, name.c_str()));
    return static_cast<bool>(opened);
  }

  bool wait_for_guard() {
    // Up to 500 pauses of 20 ms, so about 10 seconds. The guard is asked once more at the end, so
    // a timeout gives false.
    for (int i = 0; i < 500 && !guard_held(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return guard_held();
  }

  static std::string product_folder() { return installer::logic::get_product_folder().toStdString(); }
  static std::string updates_folder() { return installer::logic::get_updates_folder().toStdString(); }

 private:
  std::vector<pid_t> started_;
};

TEST_F(installer_run, uninstalltmp_removes_only_the_product_folder_and_logs_after_the_command_line) {
  const std::string product = product_folder();
  const std::string roaming = installer::logic::get_roaming_app_data().toStdString();
  struct row {
    const char* name;
    std::string folder;  // given after -uninstalltmp
    bool link_product;   // the product folder is a link to `outside`
    bool removes;
  };
  const std::string outside = path("elsewhere/Zintra");
  // The rows fix how the given folder is compared: ".." parts and backslashes are resolved before
  // the comparison, but the target of a linked product folder does not count as the product
  // folder. Where the product folder is itself a link, only the link goes and the files behind it
  // stay.
  const row rows[] = {
      {"another folder", outside, false, false},
      {"the product folder's parent", product + "/..", false, false},
      {"the profile root", root(), false, false},
      {"the folder the product folder links to", outside, true, false},
      {"the product folder through its bin folder", product + "/bin/..", false, true},
      {"the product folder in Windows form", QString::fromStdString(product).replace('/', '\\').toStdString(), false,
       true},
      {"the product folder as a link", product, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Clears the logs of the row before, as log_lines() expects exactly one file. `outside` is not
    // under AppData, and remove_all deletes a link without following it.
    std::filesystem::remove_all(path("AppData"));
    zintra_test::write_file(outside + "/bin/zintra.exe", "x");
    zintra_test::write_file(roaming + "/Other/keep.txt", "k");
    if (r.link_product) {
      std::filesystem::create_directories(roaming);
      std::filesystem::create_directory_symlink(outside, product);
    } else {
      zintra_test::write_file(product + "/bin/zintra.exe", "x");
    }
    // The exit code is 0 for a refused folder too, so only the disk and the log tell the two
    // results apart.
    ASSERT_EQ(run({"-uninstalltmp", r.folder}), 0);
    EXPECT_TRUE(zintra_test::exists(outside + "/bin/zintra.exe"));
    EXPECT_TRUE(zintra_test::exists(roaming + "/Other/keep.txt"));
    // symlink_status looks at the link itself. A plain exists() would follow it and miss a link
    // left without its target.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(product)), !r.removes);
    const auto lines = log_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], exe() + " -uninstalltmp " + r.folder);
    EXPECT_EQ(lines[1], "ok uninstalltmp");
    if (r.removes)
      EXPECT_EQ(lines.size(), 2u);
    else
      EXPECT_EQ(lines.back(), "uninstalltmp: not the product folder, nothing removed: " + r.folder);
  }
}

TEST_F(installer_run, uninstalltmp_without_a_folder_removes_the_product_folder) {
  // An empty argument after the option counts the same as no argument: both fall back to the
  // product folder.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-uninstalltmp"},
                                                    std::vector<std::string>{"-uninstalltmp", ""}}) {
    zintra_test::write_file(product_folder() + "/bin/zintra.exe", "x");
    ASSERT_EQ(run(arguments), 0);
    EXPECT_FALSE(zintra_test::exists(product_folder()));
  }
}

TEST_F(installer_run, clean_up_modes_remove_nothing_without_the_roaming_folder) {
  struct row {
    const char* mode;
    std::string last_line;
  };
  const row rows[] = {
      {"-uninstalltmp", "uninstalltmp: the product folder is not known, nothing removed"},
      {"-delete_updates", "delete_updates: the product folder is not known, nothing removed"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    // Removes the log of the row before, so that log_lines() again finds a single file.
    std::filesystem::remove_all(path("AppData/Local/Temp"));
    zintra_test::write_file(updates_folder() + "/1/zintra.exe", "x");
    ::setenv("ZINTRA_FAULTS", "SHGetFolderPathW=26", 1);
    // The child inherits the fault setting through its environment. The code is kept in a variable
    // so that the setting is removed before an ASSERT can leave the test.
    const int code = run({r.mode});
    ::unsetenv("ZINTRA_FAULTS");
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(zintra_test::exists(updates_folder() + "/1/zintra.exe"));
    const auto lines = log_lines();
    // The command line, the line for the mode, and then the reason why nothing was removed.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], r.last_line);
  }
}

TEST_F(installer_run, delete_updates_removes_the_updates_folder) {
  zintra_test::write_file(updates_folder() + "/1/zintra.exe", "x");
  zintra_test::write_file(product_folder() + "/bin/zintra.exe", "x");
  // Of the three options only -delete_updates takes effect: it outranks -uninstall, so the product
  // folder has to survive.
  ASSERT_EQ(run({"-nolaunch", "-delete_updates", "-uninstall"}), 0);
  EXPECT_FALSE(zintra_test::exists(updates_folder()));
  EXPECT_TRUE(zintra_test::exists(product_folder() + "/bin/zintra.exe"));
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], exe() + " -nolaunch -delete_updates -uninstall");
  EXPECT_EQ(lines[1], "ok delete_updates");
}

TEST_F(installer_run, a_second_installer_ends_at_once_and_a_killed_one_leaves_no_guard) {
  const pid_t first = start({});  // the window mode, which runs until it is closed
  ASSERT_TRUE(wait_for_guard());
  // The guard comes before the first one's log line: wait for that as well.
  for (int i = 0; i < 500 && log_files().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Names and content are kept, so that the checks below notice both a new log file and a line
  // added to the old one.
  const auto logs_before = log_files();
  ASSERT_EQ(logs_before.size(), 1u);
  const std::string log_before = zintra_test::read_file(logs_before.front());

  zintra_test::write_file(updates_folder() + "/1/zintra.exe", "x");
  // The second installer also ends with 0. That it did no work shows only in the untouched updates
  // folder and log.
  EXPECT_EQ(run({"-delete_updates"}), 0);
  EXPECT_TRUE(zintra_test::exists(updates_folder() + "/1/zintra.exe"));
  EXPECT_EQ(log_files(), logs_before);
  EXPECT_EQ(zintra_test::read_file(logs_before.front()), log_before);

  ::kill(first, SIGKILL);
  // Waiting reaps the process, so the guard is looked up only after its holder is really gone.
  EXPECT_EQ(wait_exit(first), 128 + SIGKILL);
  EXPECT_FALSE(guard_held());
  // The same command now does its work, which shows that the running installer was what stopped it
  // before.
  EXPECT_EQ(run({"-delete_updates"}), 0);
  EXPECT_FALSE(zintra_test::exists(updates_folder()));
}

}  // namespace
