#pragma once
// The recursive removal of a folder, which every removal of a whole folder
// goes through (where Windows code would walk the folder with DeleteFileW and
// RemoveDirectoryW). It goes on past what it cannot delete and removes as much
// as it can; files in use (the image of a running process) stay, as on
// Windows. It never follows a link: when the folder itself is a symbolic link
// only the link goes, and links and mount points met inside are removed as
// entries (a mount point cannot be, and stays), never entered, as Windows
// treats a junction. A folder that is itself a mount point is not entered
// either: it stays with everything on it, and the removal fails. It works at
// any depth with a few open descriptors and without recursion.
//
// Faults: "DeleteFileW" (subject: the file's Linux path) keeps a file,
// "RemoveDirectoryW" (subject: the folder's Linux path) keeps a folder.

#include <string_view>

namespace platform {

// True when no folder is left at `path` afterwards (also when there was none
// or the path names a file, which is left alone); false when something stays,
// a mount point at `path` included. Windows or Linux form.
bool remove_folder_recursively(std::wstring_view path);

}  // namespace platform
