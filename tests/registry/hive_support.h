#pragma once
// Helpers for the hive tests: wide texts as the bytes a caller passes, and a
// look at the hive file itself.

#include <string>

#include "platform/registry/registry.h"

namespace zintra_test {

// A wchar_t text with its terminating zero, as the bytes of a RegSetValueExW call.
std::string caller_text(const std::wstring& text);
// Creates (or opens) a key below HKEY_CURRENT_USER with all access.
HKEY create_key(const wchar_t* path);
// The "data" hex of a value in the hive file, empty when it is missing.
std::string stored_hex(const std::string& hive_text, const std::string& key_path, const std::string& value);
std::string stored_type(const std::string& hive_text, const std::string& key_path, const std::string& value);

}  // namespace zintra_test
