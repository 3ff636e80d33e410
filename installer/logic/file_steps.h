#pragma once
// Putting the messenger's files and a copy of the installer into place.
// Nothing is written straight to its final place: each new file is written
// into a staging folder below the install folder (a new GUID per call) and
// then moved over its destination, an existing destination first being moved
// aside into the staging folder with ".tmp" appended. Renames work on running
// executables, so a running old file never blocks the install. The staging
// folders stay until the program's exit removes the install folder.

#include <QString>

#include "installer/logic/error.h"

namespace installer::logic {

// Replaces `to` by `from`, moving an existing `to` to `backup` first. Paths
// with '/' or '\'; the texts carry them with '\'. Code 27 on failure.
installer::error move_file_with_backup(QString from, QString to, QString backup);
// The same for a `to` known not to exist (it lies in a folder made since),
// without asking the file system again.
installer::error move_file_to_free_place(QString from, QString to);

// Copies the running installer into `target` under the installer's name (the
// old installer name when old_name is set; nothing when that name is empty).
installer::error copy_installer(const QString& target, bool old_name);

// Writes every entry of the payload archive below `target` (the entry
// "zintra.exe" under the product's executable name), then the installer copies.
installer::error unpack_files(const QString& target);

// Steps.
installer::error install_files();          // the payload into the bin folder
installer::error install_update_files();   // the payload into the updates folder's version folder
installer::error copy_installer_to_bin();  // the installer into the bin folder

// Moves the files of the running executable's folder over the bin folder
// (used by no chain).
installer::error replace_installed_files();
// Moves every file below `source` to the same place below `destination`,
// backing replaced files up into `staging`; `skip` is left where it is.
// Code 28 with an empty text on failure.
installer::error move_tree(const QString& source, const QString& destination, const QString& staging,
                           const QString& skip);

}  // namespace installer::logic
