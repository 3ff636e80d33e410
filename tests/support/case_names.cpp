#include "tests/support/case_names.h"

#include <cctype>

namespace zintra_test {
namespace {

bool is_word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

const char* sign_name(char c) {
  switch (c) {
    case '-': return "minus";
    case '+': return "plus";
    case '.': return "dot";
    case ',': return "comma";
    case ':': return "colon";
    case ';': return "semicolon";
    case '"': return "quote";
    case '\\': return "backslash";
    case '/': return "slash";
    case '{': case '}': return "brace";
    case '[': case ']': return "bracket";
    case '(': case ')': return "paren";
    case ' ': return "space";
    case '_': return "underscore";
    default: return "sign";
  }
}

}  // namespace

std::string words_of(std::string_view text) {
  std::string name;
  bool gap = false;
  for (char c : text) {
    if (!is_word_character(c)) {
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? "empty" : name;
}

std::string spelled(std::string_view text) {
  std::string name;
  bool in_word = false;
  for (char c : text) {
    const bool word = is_word_character(c);
    if (!name.empty() && !(word && in_word)) name += '_';
    if (word)
      name += c;
    else
      name += sign_name(c);
    in_word = word;
  }
  return name.empty() ? "empty" : name;
}

}  // namespace zintra_test
