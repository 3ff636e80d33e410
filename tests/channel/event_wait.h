#pragma once
// Helpers for tests that drive Qt objects from the test's thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <functional>

namespace zintra_test {

// Runs the event loop (deferred deletions included) until `done` holds or
// `ms` have passed; true when `done` held.
inline bool wait_for(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

// Runs the event loop for `ms`.
inline void spin(int ms) { QTest::qWait(ms); }

// Runs the application's own event loop until something calls
// QCoreApplication::exit, or `ms` pass (then 99). Deletions that are due
// afterwards are delivered, and the application is left ready for further
// event loops.
inline int run_application(int ms) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(ms);
  const int code = QCoreApplication::exec();
  guard.stop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A later QCoreApplication::exit outside a loop would stop the next loops
  // at once; running the application's loop once more clears that.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  return code;
}

}  // namespace zintra_test
