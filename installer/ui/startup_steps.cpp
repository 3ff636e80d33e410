#include "installer/ui/startup_steps.h"

#include <QApplication>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/version_info.h"
#include "core/dump/crash_handler.h"
#include "core/dump/crash_setup.h"
#include "core/dump/crash_test.h"
#include "installer/logic/paths.h"
#include "installer/statistics/send_task.h"
#include "installer/ui/application_resources.h"
#include "installer/ui/load_style.h"
#include "installer/ui/main_window.h"
#include "installer/ui/window_mode.h"
#include "installer/utils/crash_upload.h"
#include "installer/logic/worker.h"
#include "platform/system/profile.h"
#include "platform/system/profile_check.h"
#include "translate/translator_base.h"

namespace installer::ui {

void check_own_places() {
  const std::string root = platform::profile_root();
  std::vector<platform::own_place> places;
  auto add = [&places](const QString& folder, bool files_hold_state = false) {
    if (!folder.isEmpty()) places.push_back({folder.toStdString(), files_hold_state});
  };
  add(logic::get_product_folder());
  add(logic::get_bin_folder());
  add(logic::get_install_folder());
  add(logic::get_updates_folder() + '/' + config::build_version_text);
  add(logic::get_settings_folder(), true);  // the crash handler's settings
  add(logic::get_product_folder() + "/reports");
  add(logic::get_old_product_folder());
  if (const QString old_updates = logic::get_old_updates_folder(); !old_updates.isEmpty())
    add(old_updates + '/' + config::build_version_text);
  platform::require_own_places(root, places);
}

// Only the first argument after the program path counts; the argc test keeps strcmp from receiving
// a null pointer.
bool is_upload_run(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "-send_dump") == 0; }

void send_crash_dumps_if_asked() {
  if (config::get_config()->is_on(config::features::installer_crash_send)) installer::utils::send_dumps();
}

std::unique_ptr<core::dump::crash_handler> setup_crash_handler() {
  auto handler = std::make_unique<core::dump::crash_handler>(
      core::dump::crash_product_id, std::strlen(core::dump::crash_product_id), core::dump::crash_dump_folder());
  core::dump::install_crash_handler();
  // Comes after the installation, so that a test crash meets the installed handler.
  core::dump::crash_if_asked();  // tests only: needs -crash_test and ZINTRA_CRASH_TEST
  return handler;
}

void init_translator() { translate::get_translator()->init(); }

void add_fonts() {
  add_application_fonts();
  check_image_readers();
}

void connect_statistics(std::int64_t start_time) {
  logic::worker* worker = logic::get_worker();
  // The direct connection runs the report inside the emit, on the emitting thread, without waiting
  // for an event loop.
  QObject::connect(worker, &logic::worker::error, worker, statisctics::report_error_statistics(start_time),
                   Qt::DirectConnection);
}

void apply_style_sheets(QApplication& app) { app.setStyleSheet(application_style_sheet()); }

int show_main_window(std::unique_ptr<main_window>& window_slot, QApplication& app, bool autoinstall) {
  open_main_window(window_slot, autoinstall);
  // Blocks until the application quits; the exit code becomes main's result.
  return app.exec();
}

}  // namespace installer::ui
