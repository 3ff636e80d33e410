#pragma once
// Small file helpers of the file steps, over the stand-in's Windows calls.

#include <QString>

#include <string>

#include "installer/logic/error.h"

namespace installer::logic {

class folder_maker;

// The Windows form of a path: every '/' written as '\'.
std::wstring native_path(const QString& path);
// Creates `folder` with all missing parents; true when it exists afterwards.
bool create_folder_path(const QString& folder);
// The folder that holds `file`, with '/' separators.
QString folder_of(const QString& file);
// Creates the folder that will hold `file`, as create_folder_path; code 2
// with "create folder: <folder>" on failure.
installer::error create_parent_folder(const QString& file);
// The same through `folders`, which remembers what it made.
installer::error create_parent_folder(const QString& file, folder_maker& folders);
// The running executable's path as GetModuleFileNameW gives it; code 17
// "get this module name" on failure.
installer::error get_module_path(QString& path);
// True when an archive path stays inside the folder it is unpacked into: not
// absolute, no drive, no ".." part (with '/' or '\' as separators).
bool is_contained_entry_path(const QString& path);

}  // namespace installer::logic
