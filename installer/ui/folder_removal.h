#pragma once
// The folder actions of the clean-up modes and of main's exit path.

#include <QString>

namespace installer::ui {

// Removes `folder` with all it holds: up to 50 tries, 100 ms apart (also after
// the last failed one); stops at the first success. Reports nothing. An
// empty text (an unknown folder) removes nothing.
void remove_folder_with_retries(const QString& folder);

// "-uninstalltmp": the product folder, when the folder named after it is that
// folder (or none is named); any other folder is refused with a log line.
void remove_uninstall_folder();
// "-delete_updates": the updates folder.
// Neither removes anything when the product folder is not known (its
// application-data folder was not found); they log that.
void remove_updates_folder();
// The exit path: the install folder, one try; nothing without a known product folder.
void remove_install_folder();

}  // namespace installer::ui
