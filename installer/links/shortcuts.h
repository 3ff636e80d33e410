#pragma once
// The shortcut steps: the messenger's five links (menu folder, its uninstall
// link, Start menu, quick launch, desktop), the desktop link pinned to the
// taskbar and the Start menu, and their removal.

#include "installer/logic/error.h"

namespace installer::links {

// Writes the five links and pins the desktop link; code 12 (empty text) when a
// shell folder is not found or the menu folder cannot be created.
installer::error create_shortcuts();
// Unpins and deletes the five links; the menu folder stays. Code 12 (empty
// text) when a shell folder is not found.
installer::error remove_shortcuts();

}  // namespace installer::links
