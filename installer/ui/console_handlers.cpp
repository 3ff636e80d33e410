#include "installer/ui/console_handlers.h"

#include <QApplication>
#include <QIcon>

#include "installer/logic/install_log.h"
#include "installer/ui/load_style.h"
#include "installer/ui/main_window.h"
#include "installer/logic/worker.h"

namespace installer::ui {

namespace {

// Set by the first error: the event loop ends with that error's code, whatever
// arrives after it before the loop has returned.
bool failed = false;
int first_code = 0;

}  // namespace

void console_on_finish() {
  logic::get_install_log().write_log("ok", false);
  // A chain that goes on after a failure (uninstall) may finish before the
  // event loop has returned; its result stays the error's code.
  if (!failed) QCoreApplication::exit(0);
}

void console_on_error(const installer::error& result) {
  logic::get_install_log().write_log(result.text().toStdString(), true);
  if (!failed) first_code = result.code();
  failed = true;
  QCoreApplication::exit(first_code);
}

void console_on_select_account(std::unique_ptr<main_window>& window_slot, QApplication& app, bool autoinstall) {
  app.setStyleSheet(application_style_sheet());
  window_slot = std::make_unique<main_window>(3, autoinstall);
  window_slot->setWindowIcon(QIcon(":/product/installer.ico"));
  window_slot->show();
}

void connect_console_handlers(std::unique_ptr<main_window>& window_slot, QApplication& app, bool autoinstall) {
  logic::worker* w = logic::get_worker();
  QObject::connect(w, &logic::worker::finish, w, &console_on_finish, Qt::DirectConnection);
  QObject::connect(w, &logic::worker::error, w, &console_on_error, Qt::DirectConnection);
  QObject::connect(
      w, &logic::worker::select_account, w,
      [&window_slot, &app, autoinstall] { console_on_select_account(window_slot, app, autoinstall); },
      Qt::DirectConnection);
}

int run_console_chain(console_chain chain, std::unique_ptr<main_window>& window_slot, QApplication& app,
                      bool autoinstall, scoped_handle* single_instance) {
  connect_console_handlers(window_slot, app, autoinstall);
  logic::worker* w = logic::get_worker();
  switch (chain) {
    case console_chain::uninstall:
      w->uninstall_chain(single_instance);
      break;
    case console_chain::update:
      w->update_chain();
      break;
    case console_chain::update_final:
      w->update_final_chain(single_instance);
      break;
    case console_chain::install:
      w->install_chain();
      break;
  }
  return QApplication::exec();
}

}  // namespace installer::ui
