#pragma once
// The shell's usage records (UserAssist) of a program: value names below
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\UserAssist\<guid>\count
// that hold the program's path with its letters in ROT13.

#include <string>

namespace installer::links {

// One usage record found for deletion.
struct PairKeyValue {
  std::wstring key;    // path of its "count" key below HKEY_CURRENT_USER
  std::wstring value;  // full name of the value
};

// ROT13 of the ASCII letters, in place; other characters stay.
void rot13(std::wstring& text);

// Deletes every usage record whose path ends in "\" and the ROT13 form of
// `name` (an executable's file name), in every UserAssist subkey. Records are
// collected first and deleted afterwards. True when the pass ran to its end
// (also when there is no UserAssist key), false when reading the subkey count
// or a subkey name failed; nothing is deleted then.
bool clean_user_assist(const std::wstring& name);

}  // namespace installer::links
