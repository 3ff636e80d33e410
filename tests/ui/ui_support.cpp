/*
 * Lets the front end's tests read one process-wide install log, run the event loop for a while and
 * end a window test in order. The log's path starts out empty and has to be assigned before lines
 * are read; a log that cannot be opened reads as no lines.
 */
#include "tests/ui/ui_support.h"

#include <QFile>
#include <QThreadPool>

#include "installer/ui/application_resources.h"

namespace ui_test {

std::string& log_path() {
  static std::string path;
  return path;
}

QStringList log_lines() {
  QFile file(QString::fromStdString(log_path()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
  // The last line's own line end leaves an empty item after the split: "a\r\nb\r\n" gives three
  // items, of which two are lines.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

void add_fonts() { installer::ui::add_application_fonts(); }

void wait_ms(int ms) {
  wait_until([] { return false; }, ms);
}

void window_fixture::TearDown() {
  // A step still running must not outlive the profile root it works in.
  QThreadPool::globalInstance()->waitForDone(20000);
  // Steps that have just ended may have left events for this thread, and these are delivered while
  // the profile root still exists.
  QCoreApplication::processEvents();
  profile_fixture::TearDown();
}

}  // namespace ui_test
