#pragma once
// Builds small configuration documents for the tests: sections in the order
// given, each holding the members written as raw JSON.

#include <string>
#include <utility>
#include <vector>

#include "config/config.h"

namespace config_test {

using members = std::vector<std::pair<std::string, std::string>>;  // name, raw JSON value

inline std::string object_of(const members& m) {
  std::string text = "{";
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (i) text += ",";
    text += "\"" + m[i].first + "\":" + m[i].second;
  }
  return text + "}";
}

// Four sections in the parser's order, each an object of the given members.
inline std::string document(const members& urls, const members& values, const members& features,
                            const members& translations) {
  return object_of({{"urls", object_of(urls)},
                    {"values", object_of(values)},
                    {"features", object_of(features)},
                    {"translations", object_of(translations)}});
}

inline std::unique_ptr<config::configuration> parse(const std::string& text) {
  return std::make_unique<config::configuration>(false, text.data(), text.size());
}

}  // namespace config_test
