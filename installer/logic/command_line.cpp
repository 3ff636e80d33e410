#include "installer/logic/command_line.h"

#include "platform/process/command_line.h"

namespace installer::logic {

std::wstring quote_argument(const std::wstring& argument) { return platform::quote_argument(argument); }

std::wstring make_command_line(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  // The program name keeps its backslashes and cannot hold a quote.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& argument : arguments) line += L" " + quote_argument(argument);
  return line;
}

}  // namespace installer::logic
