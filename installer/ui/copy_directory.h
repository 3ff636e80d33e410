#pragma once
// A recursive folder copy (no mode of the installer uses it).

#include <QString>

namespace installer::ui {

// Copies the files and subfolders of `source` into the existing `target`,
// replacing files of the same name. False when either folder is missing;
// otherwise whether `target` exists afterwards (single failures are not counted).
bool copy_directory(const QString& source, const QString& target);

}  // namespace installer::ui
