#pragma once
// Records what the worker emits, as lines such as "progress 5", "error 7" and
// "finish", and runs the event loop until a chain has ended.

#include <QObject>
#include <QString>

#include <string>
#include <vector>

#include "installer/logic/worker.h"

namespace worker_test {

class signal_recorder : public QObject {
 public:
  explicit signal_recorder(installer::logic::worker* source = installer::logic::get_worker());

  // Runs the event loop until `finish`, or the second `error`, arrived (at most
  // ten seconds), then lets anything still pending arrive as well.
  void wait_for_end();
  // Appends a line of the test's own (such as a hook that ran) in order.
  void note(const std::string& line) { events.push_back(line); }

  std::vector<std::string> events;
  std::vector<QString> error_texts;
  int errors = 0;
  bool finished = false;
  bool account_selected = false;
};

// Lets the pool and the event loop settle: nothing is in flight afterwards.
void settle();

}  // namespace worker_test
