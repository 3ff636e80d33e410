#pragma once
// Names of the cases of parameterised tests, readable and the same in every
// build (GoogleTest's default names are indexes, and CTest's would carry the
// parameter's bytes). A name holds letters, digits and '_' only.

#include <string>
#include <string_view>

namespace zintra_test {

// The words of `text`: letters and digits kept, each run of other characters
// one '_' between them; "empty" for a text without letters or digits.
std::string words_of(std::string_view text);
// `text` with each sign spelled out ("-1" -> "minus_1", "\"x\"" ->
// "quote_x_quote"), for cases that differ in their signs; "empty" for "".
std::string spelled(std::string_view text);

// A name generator that takes the case's own `name` field.
struct name_field {
  template <class info_type>
  std::string operator()(const info_type& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace zintra_test
