#pragma once
// Building a Windows command line whose words the started program splits back
// into exactly the given arguments.

#include <string>
#include <vector>

namespace installer::logic {

// One argument, quoted when it is empty or holds blanks or quotes, with the
// backslashes before a quote (and at the end of a quoted argument) doubled.
std::wstring quote_argument(const std::wstring& argument);
// The program, quoted, and the quoted arguments, separated by blanks.
std::wstring make_command_line(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace installer::logic
