#pragma once
// Finding the links in a folder tree that start a given executable, and
// retargeting, removing or forgetting the usage of each.

#include <string>

#include "platform/shell/shell_link.h"

namespace installer::links {

// Walks `folder` (and, when recursive, its subfolders down to ten levels)
// for ".lnk" files whose target's file name is exe_name. For each: with
// clean_usage, its usage records are deleted; else with remove, it is unpinned
// and deleted; else it is pointed at new_target (its icon too, and arguments
// when not empty) and saved. False when the link object cannot be had or the
// walk does not end normally.
bool update_links_to_exe(bool remove, bool recursive, const std::wstring& folder, const std::wstring& exe_name,
                         const std::wstring& new_target, bool clean_usage, const std::wstring& arguments);

// One level of that walk; `folder` is the path buffer the walk extends and
// cuts back.
bool walk_links_in_folder(IShellLinkW* link, IPersistFile* file, std::wstring& folder,
                          const std::wstring& exe_name, const std::wstring& new_target, bool remove, int& depth,
                          bool recursive, bool clean_usage, const std::wstring& arguments);

}  // namespace installer::links
