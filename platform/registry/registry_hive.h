#pragma once
// The hive behind the registry calls: an in-memory tree of keys and values,
// its JSON form, and the locked read-modify-write of registry/HKCU.json.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/windows_types.h"

namespace platform::registry {

struct hive_value {
  std::wstring name;
  DWORD type = 0;
  std::string data;  // the exact bytes Windows stores (UTF-16LE for texts)
};

struct hive_key {
  std::wstring name;
  std::vector<hive_value> values;  // in the order of creation
  std::vector<hive_key> keys;      // in the order of creation

  hive_key* find_key(std::wstring_view name);
  hive_value* find_value(std::wstring_view name);
  // Follows a path of names from this key; null when a key is missing.
  hive_key* find_path(const std::vector<std::wstring>& path);
  // Removes a subkey or a value by name; false when it is missing.
  bool erase_key(std::wstring_view name);
  bool erase_value(std::wstring_view name);
};

// Names compare without case (ASCII, Latin-1, Greek and Cyrillic letters).
bool names_equal(std::wstring_view a, std::wstring_view b);

// The JSON form of the design (keys/values/type/data as hex).
std::string to_json(const hive_key& root);
// Parses a hive; false (and an empty root) when the text is not a hive.
// Entries of a wrong shape are skipped.
bool from_json(std::string_view text, hive_key& root);

// Reads the hive of the current profile root. Without a hive file it holds
// the keys every profile has (Software\Classes and
// Software\Microsoft\Windows\CurrentVersion\Run); a file that does not
// parse reads as an empty hive.
hive_key load();
// Runs `change` on the hive under the file lock; when it returns ERROR_SUCCESS
// and sets `changed`, writes the hive back (temporary file, flush, rename).
// Returns change's result, or ERROR_WRITE_FAULT when the hive cannot be
// locked or written.
LONG modify(const std::function<LONG(hive_key& root, bool& changed)>& change);

}  // namespace platform::registry
