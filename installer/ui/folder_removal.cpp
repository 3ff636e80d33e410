#include "installer/ui/folder_removal.h"

#include <QDir>
#include <QThread>

#include "installer/logic/kept_backups.h"
#include "installer/logic/paths.h"
#include "installer/ui/option_flags.h"

namespace installer::ui {

void remove_folder_with_retries(const QString& folder) {
  constexpr int tries = 50;
  constexpr unsigned long pause_ms = 100;
  // An empty text would name the current folder.
  if (folder.isEmpty()) return;
  QDir dir(folder);
  for (int i = 0; i < tries; ++i) {
    if (dir.removeRecursively()) return;
    QThread::msleep(pause_ms);
  }
}

void remove_uninstall_folder() {
  const QString& folder = get_option_flags().uninstall_folder;
  remove_folder_with_retries(folder.isEmpty() ? logic::get_product_folder() : folder);
}

void remove_updates_folder() { remove_folder_with_retries(logic::get_updates_folder()); }

void remove_install_folder() {
  // Without a product folder the install folder's text would be "/install".
  if (logic::get_product_folder().isEmpty()) return;
  // Old files that a failed replace could not move back are still there.
  if (logic::install_folder_holds_backups()) return;
  QDir(logic::get_install_folder()).removeRecursively();
}

}  // namespace installer::ui
