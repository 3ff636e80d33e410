#pragma once
// Opening the installer's window: the window mode of main and the window the
// account choice of the console modes opens.

#include <QIcon>

#include <memory>

class QApplication;

namespace installer::ui {

class main_window;

// The window icon, all nine sizes of ":/product/installer.ico".
QIcon window_icon();

// Creates the window on its start page with the "-autoinstall" flag, stores it
// in `window_slot` (which owns it), sets its icon and shows it.
void open_main_window(std::unique_ptr<main_window>& window_slot, bool autoinstall);

// The account choice: sets the application style sheet, replaces the window
// held by `window_slot` with a window without pages, sets its icon and shows it.
void open_account_window(std::unique_ptr<main_window>& window_slot, QApplication& app, bool autoinstall);

}  // namespace installer::ui
