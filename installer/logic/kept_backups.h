#pragma once
// Old files that a failed replace could not put back: they stay at their
// backup path in the install folder, which then must not be removed at exit.
// Noted from the step's pool thread, read on the main thread.

#include <QString>

#include <string>
#include <vector>

namespace installer::logic {

void note_kept_backup(const QString& backup, const QString& destination);
// True once a backup was kept in this process.
bool install_folder_holds_backups();
// A log line for each backup noted since the last call.
std::vector<std::string> take_kept_backup_lines();

}  // namespace installer::logic
