#pragma once
// What the end-to-end tests check after a run of the installer executable:
// its exit code, the files and links below the profile root, the hive, the
// install log and the processes left running.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/profile_fixture.h"

namespace e2e {

// One run of a program with the profile root of the test and optional faults.
struct run_result {
  bool finished = false;  // false: still running after the time-out (then killed)
  int exit_code = -1;
};
run_result run(const QString& program, const QStringList& arguments, const std::string& profile_root,
               const std::string& faults = {}, int timeout_ms = 60000);
// A run of the installer that the profile check may refuse: its exit code
// and what it wrote to standard error. The profile root is passed as its
// bytes, also when they are not UTF-8.
struct checked_run {
  bool finished = false;  // false: still running after the time-out (then killed)
  int exit_code = -1;
  std::string errors;
};
checked_run run_capturing_errors(const std::vector<std::string>& arguments, const std::string& profile_root,
                                 int timeout_ms = 30000);
// Every mode of the installer, each as its arguments.
extern const std::vector<std::vector<std::string>> every_mode;
// Every entry below a folder, links not followed, in the order listed.
std::vector<std::string> entries_below(const std::string& folder);

// Starts a program without waiting; the caller owns the process.
void start(QProcess& process, const QString& program, const QStringList& arguments, const std::string& profile_root,
           const std::string& faults = {}, bool read_output = false);
// Starts the stand-in messenger and waits until it holds its semaphore and
// serves the channel (it prints "ready"); false when it did not get there.
bool start_messenger(QProcess& process, const std::string& exe, const std::string& profile_root);

// The hive (registry/HKCU.json below the profile root).
struct reg_value {
  QString type;
  QByteArray data;
};
class hive {
 public:
  explicit hive(const std::string& profile_root);
  bool has_key(const QString& path) const;
  std::optional<reg_value> value(const QString& key_path, const QString& name) const;
  // A REG_SZ value's text without its terminating zero; nullopt when missing.
  std::optional<QString> text(const QString& key_path, const QString& name) const;
  // The value names of a key (empty for a missing key).
  QStringList value_names(const QString& key_path) const;

 private:
  std::optional<QJsonObject> key(const QString& path) const;
  QJsonObject root_;
};
// The bytes Windows stores for a text written with its terminating zero.
QByteArray utf16_with_zero(const QString& text);
QByteArray dword(quint32 value);

// The install logs of every run, oldest first, and the lines of one.
std::vector<std::string> log_files(const std::string& profile_root);
std::vector<std::string> log_lines(const std::string& log_file);
// The lines of all logs, in file order.
std::vector<std::string> all_log_lines(const std::string& profile_root);

// The files the payload carries (relative paths) and the folder they are
// packed from in the build.
std::string payload_folder();
std::vector<std::string> payload_files();

// The regular files below a folder (links not followed) with their contents.
std::map<std::string, std::string> files_below(const std::string& folder);

// A shell link file (JSON), empty object when missing.
QJsonObject read_link(const std::string& path);

// True while a messenger holds its running-instance semaphore under the
// profile root that the test's environment names.
bool messenger_semaphore_exists();

// Processes whose executable lies below `folder`, and their end.
std::vector<int> processes_below(const std::string& folder);
bool wait_until_gone(int pid, int timeout_ms);
void kill_processes_below(const std::string& folder);
// Waits until `predicate` holds or the time-out ran out; returns the predicate.
template <class F>
bool wait_for(F predicate, int timeout_ms);

// Paths below the profile root of the product's folders.
struct layout {
  explicit layout(const std::string& profile_root);
  std::string root, product, bin, install, updates, local_product, temp, desktop, programs, taskbar_pins,
      start_pins, objects;
  std::string bin_file(const std::string& name) const { return bin + "/" + name; }
};

// A fixture that also ends every process the test left below its profile root.
class fixture : public zintra_test::profile_fixture {
 protected:
  void TearDown() override;
  // A profile root of its own (a folder below the test's root) for one case of a table.
  std::string case_root(const std::string& name) const;
};

// The fixture of the runs of the installer executable: without it built the
// test is skipped, and fails in CI.
class installer_fixture : public fixture {
 protected:
  void SetUp() override;
};

}  // namespace e2e

#include <QThread>
#include <QElapsedTimer>

template <class F>
bool e2e::wait_for(F predicate, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!predicate()) {
    if (timer.elapsed() > timeout_ms) return predicate();
    QThread::msleep(10);
  }
  return true;
}
