#pragma once
// The folder actions of the clean-up modes and of main's exit path.

#include <QString>

namespace installer::ui {

// Removes `folder` with all it holds: up to 50 tries, 100 ms apart (also after
// the last failed one); stops at the first success. Reports nothing. An
// empty text (an unknown folder) removes nothing.
void remove_folder_with_retries(const QString& folder);

// "-uninstalltmp": the folder named after it, else the product folder.
void remove_uninstall_folder();
// "-delete_updates": the updates folder.
void remove_updates_folder();
// The exit path: the install folder, one try.
void remove_install_folder();

}  // namespace installer::ui
