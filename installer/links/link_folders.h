#pragma once
// The folders the shortcuts go to, in Windows form.

#include <string>

namespace installer::links {

// SHGetSpecialFolderPathW into a 4096-character buffer; false when it fails.
bool get_special_folder(int csidl, bool create, std::wstring& folder);
// The application-data folder followed by "\Microsoft\Internet Explorer\Quick
// Launch", created with its parents when missing; empty when the
// application-data folder is not found.
std::wstring get_quick_launch_folder();

}  // namespace installer::links
