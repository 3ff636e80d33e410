// The window's install from end to end: the installer executable started with
// "-autoinstall" on the offscreen platform, and the window in this process
// driven through a failing registry write.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStackedWidget>

#include "installer/ui/error_page.h"
#include "installer/ui/main_window.h"
#include "installer/logic/worker.h"
#include "platform/system/fault_injection.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/required.h"
#include "tests/ui/ui_support.h"

namespace {

// The lines of every install log below the profile root, oldest log first.
QStringList run_log(const std::string& root) {
  QStringList files;
  QDirIterator it(QString::fromStdString(root), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Other log files below the root are passed over, so that their lines do not mix with the
    // installer's.
    if (path.contains("corvane.install")) files << path;
  }
  // Paths are sorted as text, so the order by age rests on how the log files are named.
  files.sort();
  QStringList lines;
  for (const QString& path : files) {
    QFile file(path);
    // The log is also read while the installer is running, so a file that cannot be opened at this
    // moment is skipped and may be picked up by the next poll.
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QString& line : QString::fromUtf8(file.readAll()).split("\r\n"))
      if (!line.isEmpty()) lines << line;
  }
  return lines;
}

class window_e2e : public ui_test::window_fixture {
 protected:
  // The installed program may still be running from the profile root, so its processes are ended
  // first. Only then does the base class wait for the thread pool and tear the profile down.
  void TearDown() override {
    e2e::kill_processes_below(root());
    ui_test::window_fixture::TearDown();
  }

  // Starts the real executable against this test's profile. Faults travel in an environment
  // variable, because platform::fault::arm acts only within the calling process. Without faults
  // the variable is removed, so a value inherited from the shell cannot make a normal install
  // fail.
  void start_installer(QProcess& installer, const QString& faults = {}) {
    ZINTRA_REQUIRE(QFileInfo::exists(ZINTRASETUP), "the installer executable is not built");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZINTRA_PROFILE_ROOT", QString::fromStdString(root()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (faults.isEmpty()) {
      env.remove("ZINTRA_FAULTS");
    } else {
      env.insert("ZINTRA_FAULTS", faults);
    }
    installer.setProcessEnvironment(env);
    // Error output goes straight to the test's own, where it stays visible when a run fails.
    installer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    installer.start(ZINTRASETUP, {"-autoinstall"});
    ASSERT_TRUE(installer.waitForStarted(10000));
  }
};

TEST_F(window_e2e, autoinstall_installs_starts_the_messenger_and_exits_0) {
  QProcess installer;
  start_installer(installer);
  ASSERT_TRUE(installer.waitForFinished(90000));
  EXPECT_EQ(installer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(installer.exitCode(), 0);
  // The exit code alone does not prove success, as a failed start of the messenger also exits with
  // 0. The log's last line and the absence of error lines tell the two apart.
  const QStringList log = run_log(root());
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), "Ok. Finished installation.");
  EXPECT_FALSE(log.join('\n').contains("ERROR code:"));
  // The installed messenger runs from the product's folder.
  EXPECT_TRUE(ui_test::wait_until([&] { return !e2e::processes_below(root()).empty(); }, 5000));
}

TEST_F(window_e2e, failed_registry_write_shows_code_8_and_keeps_the_window) {
  QProcess installer;
  start_installer(installer, "RegSetValueExW");
  // The installer is another process whose signals cannot be seen from here, so its log is polled.
  // contains() on a list matches a whole line, and the final full stop is part of it.
  EXPECT_TRUE(ui_test::wait_until([&] { return run_log(root()).contains("ERROR code: 8."); }, 60000))
      << run_log(root()).join('\n').toStdString();
  // The window stays on its error page until the user closes it.
  EXPECT_FALSE(installer.waitForFinished(1000));
  EXPECT_FALSE(run_log(root()).contains("Ok. Finished installation."));
  // Nobody is there to press the button, so the process has to be killed.
  installer.kill();
  installer.waitForFinished(5000);
}

// Here the failure does not hold the window open: the error is logged, the closing line follows
// and the process ends by itself. The size check comes first because the second line from the end
// is read by index.
TEST_F(window_e2e, failed_messenger_start_logs_failed_installation_and_exits_0) {
  QProcess installer;
  start_installer(installer, "CreateProcessW=zintra.exe");
  ASSERT_TRUE(installer.waitForFinished(90000));
  EXPECT_EQ(installer.exitCode(), 0);
  const QStringList log = run_log(root());
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log[log.size() - 2], "ERROR code: 5.");
  EXPECT_EQ(log.last(), "Failed installation");
}

TEST_F(window_e2e, error_page_of_a_failed_install_closes_with_its_button) {
  platform::fault::arm("RegSetValueExW");
  // Tests in this process share one log, so the lines already there are counted now and skipped in
  // the final comparison.
  const int before = ui_test::log_lines().size();
  // The second argument makes the window begin the install by itself; the test never presses
  // Install.
  installer::ui::main_window window(0, true);
  window.show();
  auto* stack = qobject_cast<QStackedWidget*>(window.centralWidget());
  ASSERT_NE(stack, nullptr);
  // The page is recognised by its class, since the window may put a new page on the stack at any
  // time while the install runs.
  auto on_error_page = [&] { return qobject_cast<installer::ui::error_page*>(stack->currentWidget()) != nullptr; };
  ASSERT_TRUE(ui_test::wait_until(on_error_page, 60000));
  auto* page = stack->currentWidget();
  EXPECT_EQ(page->findChild<QLabel*>("error_page_error_code")->text(), "Error code: 8. ");
  ui_test::wait_ms(200);  // the chain's second error emission
  page->findChild<QPushButton*>("custom_button")->click();
  // The page emits close only from the event loop, so the window is still visible when click()
  // returns.
  EXPECT_TRUE(ui_test::wait_until([&] { return !window.isVisible(); }, 2000));
  // One line for the failure; a close writes nothing of its own.
  EXPECT_EQ(ui_test::log_lines().mid(before), QStringList{"ERROR code: 8."});
}

}  // namespace
