#pragma once
// The JSON name behind every configuration key, and for value keys the reader
// that takes them (integer or text).

#include <array>

#include "config/keys.h"

namespace config {

enum class value_kind { text, integer, none };

struct value_key {
  const char* name;  // null: the key has no JSON name and always holds the empty text
  value_kind kind;
};

extern const std::array<const char*, url_count> url_names;
extern const std::array<value_key, value_count> value_keys;
extern const std::array<const char*, feature_count> feature_names;
extern const std::array<const char*, translation_count> translation_names;

}  // namespace config
