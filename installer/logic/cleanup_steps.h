#pragma once
// The steps around the file installation: taking over an older product's
// settings, running its uninstaller, removing the product's folders, handing
// the end of an uninstall or an update to a temporary copy of the installer,
// and starting the installed messenger.

#include <QString>

#include "installer/logic/error.h"

namespace installer::logic {

// Copies the old product's settings into the product folder; always succeeds.
installer::error copy_old_settings();
// Copies the tree below source into destination: never into a folder named
// "bin", never the files "config.json", "app.ini", "dromi-config.json",
// "quorvel.stg", never over an existing file.
void copy_settings_tree(const QString& source, const QString& destination);
// Runs the old product's uninstall command and waits for it; always succeeds.
installer::error run_old_uninstaller();
// Removes the product folder and its local counterpart; always succeeds.
installer::error remove_product_folders();
// Starts a temporary copy of the installer with "-uninstalltmp" and folder.
installer::error restart_from_temp(const QString& folder);
// restart_from_temp with the product folder.
installer::error uninstall_from_temp();
// Starts a temporary copy of the installer with "-delete_updates".
installer::error delete_updates_from_temp();
// Starts the installed messenger, with "/startup" when the installer got "-startup".
installer::error start_product();

}  // namespace installer::logic
