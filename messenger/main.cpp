// The stand-in messenger: the program that the installer installs, starts and
// closes. While it runs it holds the messenger's running-instance semaphore
// and serves the command channel on the messenger's pipe, as the messenger
// does; it runs until it is ended or told to shut down. It prints "ready" on
// its standard output once both are in place. See test_switches.h for the
// switches that make it misbehave.

#include <QCoreApplication>
#include <QTextStream>

#include <memory>
#include <string>

#include "config/config.h"
#include "messenger/reluctant_server.h"
#include "messenger/test_switches.h"
#include "platform/process/semaphore.h"
#include "platform/system/scoped_handle.h"
#include "utils/local_peer.h"
#include "utils/pipe_name.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const messenger::test_switches switches = messenger::parse_switches(app.arguments());

  scoped_handle running_instance;
  if (!switches.no_semaphore) {
    const std::string name(config::get_config()->string(config::values::main_instance_mutex_win));
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
    if (semaphore && semaphore != INVALID_HANDLE_VALUE) running_instance.reset(semaphore);
  }

  std::unique_ptr<Utils::LocalPeer> peer;
  std::unique_ptr<messenger::reluctant_server> reluctant;
  if (switches.no_answer || switches.pid_only)
    reluctant = std::make_unique<messenger::reluctant_server>(Utils::localServerName(Utils::pipeName(false)),
                                                              switches.pid_only);
  else if (!switches.no_pipe)
    peer = std::make_unique<Utils::LocalPeer>(nullptr, true, false);

  QTextStream(stdout) << "ready" << Qt::endl;

  int code = 0;
  do {
    code = app.exec();
  } while (switches.keep_running);
  return code;
}
