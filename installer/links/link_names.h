#pragma once
// The names of the shortcuts, read from the product configuration once per
// process and kept as wide strings (empty when the value is missing).

#include <string>

namespace installer::links {

// installer_shortcut_win followed by ".lnk": the file name of every link.
const std::wstring* shortcut_file_name();
// product_name_full: description of the messenger links, title of two of them.
const std::wstring* shortcut_display_name();
// app_user_model_win: the application user-model id of two links.
const std::wstring* shortcut_app_user_model_id();

}  // namespace installer::links
