#pragma once
// The hive behind the registry calls: an in-memory tree of keys and values
// and its JSON form (keys/values/type/data as hex, see registry_store.h for
// the file).
//
// A hive read from a file keeps that file's text: a key that no call has
// changed since is written back as the text it was read from, so that a
// rewrite costs a copy of the untouched parts, and entries that the calls
// cannot use (a value of an unknown type or with data that is not an even
// count of hex digits, a key name that is empty, holds '\' or repeats another
// name) stay in the file unchanged while the calls do not see them.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/windows_types.h"

namespace platform::registry {

// Deepest key below HKEY_CURRENT_USER, as in the registry itself.
constexpr std::size_t max_key_depth = 512;

struct hive_value {
  std::wstring name;
  DWORD type = 0;
  std::string data;  // the exact bytes Windows stores (UTF-16LE for texts)
};

// A member kept as it was read: its name and where its JSON value lies in
// the text the hive was read from.
struct raw_member {
  std::string name;  // UTF-8, as the JSON text holds it
  std::wstring wide_name;
  std::size_t begin = 0, end = 0;
};

struct hive_key {
  std::wstring name;
  std::vector<hive_value> values;  // in the order of creation
  std::vector<hive_key> keys;      // in the order of creation
  // Where this key's object lies in the source text; begin == end when it
  // has to be written from the tree (it changed, or was never read).
  std::size_t source_begin = 0, source_end = 0;
  std::vector<raw_member> raw_values, raw_keys, raw_fields;

  hive_key() = default;
  explicit hive_key(std::wstring key_name) : name(std::move(key_name)) {}

  hive_key* find_key(std::wstring_view name);
  hive_value* find_value(std::wstring_view name);
  // Follows a path of names from this key; null when a key is missing.
  hive_key* find_path(const std::vector<std::wstring>& path);
  // Removes a subkey or a value by name; false when it is missing.
  bool erase_key(std::wstring_view name);
  bool erase_value(std::wstring_view name);
  // Values and subkeys go, unreadable ones too.
  void clear();
  // Unreadable entries of a name give way to a value or key of that name.
  void forget_raw_value(std::wstring_view name);
  void forget_raw_key(std::wstring_view name);
  bool has_source() const { return source_end > source_begin; }
};

// A whole hive: the root key (HKEY_CURRENT_USER) and the text it was read from.
struct hive {
  hive_key root;
  std::shared_ptr<const std::string> source;

  // The key at `path` for a change: it and every key above it lose their
  // source text, so that the next write takes the change. Null when missing.
  hive_key* edit(const std::vector<std::wstring>& path);
};

// Names compare without case (ASCII, Latin-1, Greek and Cyrillic letters).
bool names_equal(std::wstring_view a, std::wstring_view b);
// The form in which names_equal compares.
std::wstring folded(std::wstring_view name);

// What every user's HKEY_CURRENT_USER holds before any program writes to it,
// and what programs open without creating it: Software\Classes and
// Software\Microsoft\Windows\CurrentVersion\Run.
hive default_hive();
// Adds those keys where a hive lacks them.
void add_default_keys(hive& h);

}  // namespace platform::registry
