#pragma once
// Small file helpers of the file steps, over the stand-in's Windows calls.

#include <QString>

#include <string>

#include "installer/logic/error.h"

namespace installer::logic {

// The Windows form of a path: every '/' written as '\'.
std::wstring native_path(const QString& path);
// The folder part of a path ('/' separators): all before the last '/'.
QString parent_folder(const QString& path);
// The folder that holds `file`, with '/' separators.
QString folder_of(const QString& file);
// The running executable's path as GetModuleFileNameW gives it; code 17
// "get this module name" on failure.
installer::error get_module_path(QString& path);
// True when an archive path stays inside the folder it is unpacked into: not
// absolute, no drive, no ".." part (with '/' or '\' as separators).
bool is_contained_entry_path(const QString& path);

}  // namespace installer::logic
