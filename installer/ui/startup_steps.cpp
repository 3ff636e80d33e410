#include "installer/ui/startup_steps.h"

#include <QApplication>
#include <QWidget>

#include <cstring>

#include "core/dump/crash_handler.h"
#include "installer/logic/paths.h"
#include "installer/ui/main_window.h"

namespace installer::ui {

bool is_upload_run(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "-send_dump") == 0; }

void send_crash_dumps_if_asked() {}

std::unique_ptr<core::dump::crash_handler> setup_crash_handler() { return nullptr; }

void init_translator() {}

void add_fonts() {}

void connect_statistics(std::int64_t start_time) { (void)start_time; }

void apply_style_sheets(QApplication& app) { (void)app; }

int show_main_window(std::unique_ptr<main_window>& window_slot, QApplication& app, bool autoinstall) {
  // A placeholder until the window joins: an empty window under the product's name.
  (void)window_slot;
  (void)autoinstall;
  QWidget placeholder;
  placeholder.setWindowTitle(logic::get_product_display_name());
  placeholder.show();
  return app.exec();
}

}  // namespace installer::ui
