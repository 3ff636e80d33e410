#pragma once
// The points of main's start-up and modes that other parts of the installer
// fill in: each is one call of main, named after what it does.

#include <QString>

#include <cstdint>
#include <memory>

class QApplication;

namespace core::dump {
class crash_handler;
}

namespace installer::ui {

class main_window;

// Ends the process with code 1 before anything is written when one of the
// folders that the product's files are written into, read from or started
// from, through a link or not, is another user's or writable by others (see
// platform/system/profile_check.h). The menu folder and the links' folders
// are the layout's, checked with the profile root.
void check_own_places();
// True when the first argument after the program path is "-send_dump".
bool is_upload_run(int argc, char** argv);
// The upload mode: sends the pending crash dumps when the configuration allows it.
void send_crash_dumps_if_asked();
// Sets up the crash handler; the returned object lives until main returns.
std::unique_ptr<core::dump::crash_handler> setup_crash_handler();
// Installs the translation for the user's language.
void init_translator();
// Adds the application fonts from the resources.
void add_fonts();
// Connects the statistics sender to the worker's error signal, first among its
// receivers; `start_time` is in 100-nanosecond ticks since 1970-01-01 UTC.
void connect_statistics(std::int64_t start_time);
// Sets the application style sheet.
void apply_style_sheets(QApplication& app);
// The window mode: shows the window, held by `window_slot`, and runs the event loop.
int show_main_window(std::unique_ptr<main_window>& window_slot, QApplication& app, bool autoinstall);

}  // namespace installer::ui
