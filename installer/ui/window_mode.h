#pragma once
// Opening the installer's window in the window mode of main.

#include <QIcon>

#include <memory>

namespace installer::ui {

class main_window;

// The window icon, all nine sizes of ":/product/installer.ico".
QIcon window_icon();

// Creates the window on its start page with the "-autoinstall" flag, stores it
// in `window_slot` (which owns it), sets its icon and shows it.
void open_main_window(std::unique_ptr<main_window>& window_slot, bool autoinstall);

}  // namespace installer::ui
