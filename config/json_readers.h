#pragma once
// Readers of one member of a JSON object. They never fail: a value that is no
// object, a missing member or a member of another kind gives the default.

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

namespace config {

// The member's text (all bytes) when it is a string; else empty.
std::string get_json_string(const rapidjson::Value& object, const char* name);
// true/false as written; an integer that fits a signed or unsigned 32-bit
// integer is true when not 0; false for every other kind.
bool get_json_bool(const rapidjson::Value& object, const char* name);
// An integer within the signed 64-bit range; else 0.
std::int64_t get_json_int64(const rapidjson::Value& object, const char* name);

}  // namespace config
