#pragma once
// The stand-in messenger's switches. "/startup" (the autostart argument) is
// accepted and changes nothing; the others make the stand-in misbehave the
// ways an installer must cope with:
//   --no-semaphore  do not hold the running-instance semaphore
//   --no-pipe       serve no pipe
//   --no-answer     accept connections on the pipe, answer nothing
//   --pid-only      answer "get_process_id" only, leave every other request unanswered
//   --keep-running  confirm "shutdown_process" but keep running

#include <QStringList>

namespace messenger {

struct test_switches {
  bool no_semaphore = false;
  bool no_pipe = false;
  bool no_answer = false;
  bool pid_only = false;
  bool keep_running = false;
};

inline test_switches parse_switches(const QStringList& arguments) {
  test_switches s;
  s.no_semaphore = arguments.contains(QStringLiteral("--no-semaphore"));
  s.no_pipe = arguments.contains(QStringLiteral("--no-pipe"));
  s.no_answer = arguments.contains(QStringLiteral("--no-answer"));
  s.pid_only = arguments.contains(QStringLiteral("--pid-only"));
  s.keep_running = arguments.contains(QStringLiteral("--keep-running"));
  return s;
}

}  // namespace messenger
