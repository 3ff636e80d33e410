#include "installer/ui/folder_removal.h"

#include <QThread>

#include "installer/logic/install_log.h"
#include "installer/logic/kept_backups.h"
#include "installer/logic/paths.h"
#include "installer/ui/option_flags.h"
#include "platform/files/file_identity.h"
#include "platform/files/remove_folder.h"

namespace installer::ui {
namespace {

void log(const QString& line) { logic::get_install_log().write_log(line.toStdString()); }

// The folder "-uninstalltmp" was given names the product folder: the same
// entry (a link to it, or the folder a link points to, is another one).
bool names_product_folder(const QString& folder) {
  const QString product = logic::get_product_folder();
  return folder.isEmpty() || folder == product || platform::same_entry(folder.toStdWString(), product.toStdWString());
}

}  // namespace

void remove_folder_with_retries(const QString& folder) {
  constexpr int tries = 50;
  constexpr unsigned long pause_ms = 100;
  // An empty text would name the current folder.
  if (folder.isEmpty()) return;
  for (int i = 0; i < tries; ++i) {
    if (platform::remove_folder_recursively(folder.toStdWString())) return;
    QThread::msleep(pause_ms);
  }
}

void remove_uninstall_folder() {
  const QString& folder = get_option_flags().uninstall_folder;
  if (!logic::product_folder_found()) {
    log("uninstalltmp: the product folder is not known, nothing removed");
    return;
  }
  if (!names_product_folder(folder)) {
    log("uninstalltmp: not the product folder, nothing removed: " + folder);
    return;
  }
  remove_folder_with_retries(logic::get_product_folder());
}

void remove_updates_folder() {
  if (!logic::product_folder_found()) {
    log("delete_updates: the product folder is not known, nothing removed");
    return;
  }
  remove_folder_with_retries(logic::get_updates_folder());
}

void remove_install_folder() {
  // Without a known product folder the install folder's text would name
  // "/install" or a folder beside the product folder.
  if (!logic::product_folder_found()) return;
  // Old files that a failed replace could not move back are still there.
  if (logic::install_folder_holds_backups()) return;
  platform::remove_folder_recursively(logic::get_install_folder().toStdWString());
}

}  // namespace installer::ui
