/*
 * Creates the window on page 0 and hands it to the caller's slot before the icon is set and the
 * window is shown.
 */
#include "installer/ui/window_mode.h"

#include "installer/ui/main_window.h"

namespace installer::ui {
namespace {
constexpr int start_page_index = 0;
}  // namespace

QIcon window_icon() { return QIcon(QStringLiteral(":/product/installer.ico")); }

void open_main_window(std::unique_ptr<main_window>& window_slot, bool autoinstall) {
  window_slot = std::make_unique<main_window>(start_page_index, autoinstall);
  window_slot->setWindowIcon(window_icon());
  window_slot->show();
}

}  // namespace installer::ui
