#include "installer/logic/command_line.h"

namespace installer::logic {

std::wstring quote_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring make_command_line(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  // The program name keeps its backslashes and cannot hold a quote.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& argument : arguments) line += L" " + quote_argument(argument);
  return line;
}

}  // namespace installer::logic
