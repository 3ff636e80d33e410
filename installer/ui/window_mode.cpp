#include "installer/ui/window_mode.h"

#include <QApplication>

#include "installer/ui/load_style.h"
#include "installer/ui/main_window.h"

namespace installer::ui {
namespace {
constexpr int start_page_index = 0;
constexpr int no_page_index = 3;

void show_window(std::unique_ptr<main_window>& window_slot, int page, bool autoinstall) {
  window_slot = std::make_unique<main_window>(page, autoinstall);
  window_slot->setWindowIcon(window_icon());
  window_slot->show();
}
}  // namespace

QIcon window_icon() { return QIcon(QStringLiteral(":/product/installer.ico")); }

void open_main_window(std::unique_ptr<main_window>& window_slot, bool autoinstall) {
  show_window(window_slot, start_page_index, autoinstall);
}

void open_account_window(std::unique_ptr<main_window>& window_slot, QApplication& app, bool autoinstall) {
  app.setStyleSheet(application_style_sheet());
  window_slot.reset();
  show_window(window_slot, no_page_index, autoinstall);
}

}  // namespace installer::ui
