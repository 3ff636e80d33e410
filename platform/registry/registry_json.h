#pragma once
// The JSON form of a hive:
//   { "keys": { "Software": { "values": { "path": { "type": "REG_SZ",
//     "data": "<hex of the stored bytes>" } }, "keys": {} } } }
// `type` is REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
// REG_MULTI_SZ, REG_QWORD or a number; the root leaves out "values" while it
// holds none.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_hive.h"

namespace platform::registry {

// Deepest nesting of JSON objects and arrays that a hive may hold: keys at
// max_key_depth with their values. Deeper text is not a hive.
constexpr std::size_t max_json_depth = 2 * max_key_depth + 3;

// Reads a hive from its text without recursion. False (and an empty hive)
// when the text does not parse or is not a hive: the root, every key and its
// "keys" and "values" members must be objects. Entries that the calls cannot
// use are kept as they stand (see registry_hive.h).
bool from_json(std::shared_ptr<const std::string> text, hive& out);
bool from_json(std::string text, hive& out);

// The text of a hive; keys that kept their source text are copied from it.
std::string to_json(const hive& h);
// The same text handed to `sink` in parts, the unchanged ones as views of the
// source; returns what sink returns.
bool write_json(const hive& h, const std::function<bool(const std::vector<std::string_view>&)>& sink);

}  // namespace platform::registry
