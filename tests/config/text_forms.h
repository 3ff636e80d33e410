#pragma once
// Checks of text forms used by several tests: each character of `text`
// against a pattern where 'h' is an upper-case hexadecimal digit, 'd' a
// decimal digit, 'i' a letter, digit or '-', and every other character
// stands for itself.

#include <string_view>

namespace config_test {

template <class Char>
bool has_form(std::basic_string_view<Char> text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = text[i];
    const bool digit = c >= '0' && c <= '9';
    bool ok = false;
    switch (pattern[i]) {
      case 'h':
        ok = digit || (c >= 'A' && c <= 'F');
        break;
      case 'd':
        ok = digit;
        break;
      case 'i':
        ok = digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        break;
      default:
        ok = c == static_cast<Char>(pattern[i]);
    }
    if (!ok) return false;
  }
  return true;
}

inline bool has_form(std::string_view text, std::string_view pattern) { return has_form<char>(text, pattern); }
inline bool has_form(std::wstring_view text, std::string_view pattern) { return has_form<wchar_t>(text, pattern); }

}  // namespace config_test
