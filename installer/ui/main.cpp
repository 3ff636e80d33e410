// The installer's program entry: the check of the product's folders, the
// upload mode, the crash handler, the single-instance guard, the application,
// the options and the command line in the install log, then exactly one mode,
// and one exit path for all of them.

#include <QApplication>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/dump/crash_handler.h"
#include "installer/logic/install_log.h"
#include "installer/ui/console_handlers.h"
#include "installer/ui/folder_removal.h"
#include "installer/ui/main_window.h"
#include "installer/ui/option_flags.h"
#include "installer/ui/single_instance.h"
#include "installer/ui/startup_steps.h"

namespace {

using namespace installer::ui;

// 100-nanosecond ticks of the system clock since 1970-01-01 UTC.
std::int64_t start_time_now() {
  using ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  return std::chrono::duration_cast<ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Ends the process with `result` at once, abandoning the tasks that still run
// on the pool (a statistics post whose reply never ends, a step left running
// by a closed window): the application's and the pool's own teardown would
// wait for them without a limit, holding the single-instance semaphore.
[[noreturn]] void end_abandoning_tasks(int result) {
  single_instance_semaphore().close();
  std::fflush(nullptr);
  std::_Exit(result);
}

// Runs the mode that the options select and returns its result.
int run_selected_mode(const parsed_options& options, std::unique_ptr<main_window>& window_slot, QApplication& app) {
  scoped_handle* semaphore = &single_instance_semaphore();
  const bool autoinstall = options.autoinstall;
  switch (choose_mode(get_option_flags())) {
    case run_mode::uninstalltmp:
      installer::logic::get_install_log().write_log("ok uninstalltmp");
      remove_uninstall_folder();
      return 0;
    case run_mode::delete_updates:
      installer::logic::get_install_log().write_log("ok delete_updates");
      remove_updates_folder();
      return 0;
    case run_mode::uninstall:
      return run_console_chain(console_chain::uninstall, window_slot, app, autoinstall, semaphore);
    case run_mode::update:
      return run_console_chain(console_chain::update, window_slot, app, autoinstall, semaphore);
    case run_mode::update_final:
      return run_console_chain(console_chain::update_final, window_slot, app, autoinstall, semaphore);
    case run_mode::appx:
      apply_style_sheets(app);
      return run_console_chain(console_chain::install, window_slot, app, autoinstall, semaphore);
    case run_mode::window:
      break;
  }
  apply_style_sheets(app);
  return show_main_window(window_slot, app, autoinstall);
}

}  // namespace

int main(int argc, char* argv[]) {
  check_own_places();
  if (is_upload_run(argc, argv)) {
    send_crash_dumps_if_asked();
    return 0;
  }
  const std::int64_t start_time = start_time_now();
  std::unique_ptr<core::dump::crash_handler> crash_handler = setup_crash_handler();

  scoped_handle& semaphore = single_instance_semaphore();
  if (!take_single_instance(semaphore)) return 0;

  int result = 0;
  {
    QApplication app(argc, argv);
    init_translator();
    add_fonts();

    QStringList arguments = QCoreApplication::arguments();
    const parsed_options options = parse_options(arguments);
    set_option_flags(options.flags);
    connect_statistics(start_time);
    installer::logic::get_install_log().write_log(arguments.join(' ').toStdString());

    std::unique_ptr<main_window> window_slot;
    result = run_selected_mode(options, window_slot, app);

    remove_install_folder();
    const bool tasks_done = QThreadPool::globalInstance()->waitForDone(8000);
    arguments.clear();
    window_slot.reset();
    if (!tasks_done) end_abandoning_tasks(result);
  }  // the application goes here
  semaphore.close();
  return result;
}
