/*
 * Turns the worker's signals into an ordered list of text lines, and alternates between the event
 * loop and the thread pool until those signals show that a chain has ended.
 */
#include "tests/worker/signal_recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

namespace worker_test {

signal_recorder::signal_recorder(installer::logic::worker* source) {
  using installer::logic::worker;
  // Direct connections append during the emission, so these lines and the test's own notes keep
  // their true order.
  connect(source, &worker::progress, this, [this](int value) { events.push_back("progress " + std::to_string(value)); },
          Qt::DirectConnection);
  connect(source, &worker::error, this,
          [this](const installer::error& e) {
            events.push_back("error " + std::to_string(e.code()));
            error_texts.push_back(e.text());
            ++errors;
          },
          Qt::DirectConnection);
  connect(source, &worker::select_account, this, [this] { account_selected = true; }, Qt::DirectConnection);
  connect(source, &worker::finish, this,
          [this] {
            events.push_back("finish");
            finished = true;
          },
          Qt::DirectConnection);
}

void signal_recorder::wait_for_end() {
  QElapsedTimer timer;
  timer.start();
  while (!finished && errors < 2 && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThreadPool::globalInstance()->waitForDone(5);
  }
  settle();
}

void settle() {
  // A result delivered in one round may start new pool work, hence several rounds. Deferred
  // deletions are flushed explicitly because processEvents alone can leave them waiting.
  for (int round = 0; round < 5; ++round) {
    QThreadPool::globalInstance()->waitForDone(2000);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace worker_test
