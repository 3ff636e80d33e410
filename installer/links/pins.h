#pragma once
// Pinning and unpinning links through the shell: its verbs for a file, found
// by caption, and the Start-menu pin object.

#include <string>

#include "platform/shell/shell.h"

namespace installer::links {

// The verbs the shell offers for the file at path (the caller releases
// them), or null.
FolderItemVerbs* get_shell_verbs(const std::wstring& path);
// Runs the verb whose name equals caption exactly (accelerator '&' included);
// an empty caption, or no such verb, does nothing.
void invoke_shell_verb(const std::wstring& path, const std::wstring& caption);
// Takes the link off the Start menu (and, from Windows 7 on, the taskbar):
// the Start-menu pin object from Windows Vista on, the unpin verb before.
void unpin_link(const std::wstring& path);
// unpin_link, then the file is deleted; failures are ignored.
void remove_link(const std::wstring& path);

// Pin verbs by their captions; the two pins only from Windows 7 on.
void pin_to_taskbar(const std::wstring& path);
void pin_to_start_menu(const std::wstring& path);
void unpin_from_start_menu(const std::wstring& path);

}  // namespace installer::links
