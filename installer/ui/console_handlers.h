#pragma once
// The windowless chain modes ("-uninstall", "-update", "-update_final",
// "-appx"): handlers on the worker's signals that record the outcome in the
// install log and end the event loop with the exit code.

#include <memory>

#include "installer/logic/error.h"

class QApplication;
class scoped_handle;

namespace installer::ui {

class main_window;

// Connects console_on_finish, console_on_error and console_on_select_account,
// in this order, directly to the global worker. The select_account handler
// keeps the window slot, the application and the autoinstall flag.
void connect_console_handlers(std::unique_ptr<main_window>& window_slot, QApplication& app, bool autoinstall);

// Logs "ok" and ends the event loop with 0.
void console_on_finish();
// Logs the error's text as the log's final line and ends the event loop with its code.
void console_on_error(const installer::error& result);
// Opens the window for the account choice.
void console_on_select_account(std::unique_ptr<main_window>& window_slot, QApplication& app, bool autoinstall);

// The chain each windowless mode runs.
enum class console_chain { uninstall, update, update_final, install };

// Runs one windowless mode: connects the handlers, starts the chain, runs the
// event loop and returns its result. The single-instance semaphore's owner
// goes to the chains that release it before starting an installer copy.
int run_console_chain(console_chain chain, std::unique_ptr<main_window>& window_slot, QApplication& app,
                      bool autoinstall, scoped_handle* single_instance);

}  // namespace installer::ui
