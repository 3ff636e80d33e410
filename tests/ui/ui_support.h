#pragma once
// Helpers of the front end's tests.

#include <QString>
#include <QStringList>

#include <string>

#include "tests/support/profile_fixture.h"

class QWidget;

namespace ui_test {

// The process's install log file.
std::string& log_path();
// Its lines (without line ends).
QStringList log_lines();

// Adds the three application fonts from the resources.
void add_fonts();

// Runs the event loop for `ms` milliseconds.
void wait_ms(int ms);
// Runs the event loop until `done` holds or `ms` milliseconds passed; returns `done()`.
template <class Condition>
bool wait_until(Condition done, int ms);

// A test with a fresh profile root and a QApplication around it.
class window_fixture : public zintra_test::profile_fixture {
 protected:
  void TearDown() override;
};

}  // namespace ui_test

#include <QCoreApplication>
#include <QElapsedTimer>

template <class Condition>
bool ui_test::wait_until(Condition done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}
