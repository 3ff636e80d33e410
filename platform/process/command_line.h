#pragma once
// The command line of the running process. GetCommandLineW gives the
// program's arguments (from /proc/self/cmdline) as Windows keeps them: one
// line, the program name in quotes when it holds a blank, each argument
// quoted when it is empty or holds blanks or quotes. CommandLineToArgvW splits
// a line back by the Windows rules (platform::split_command_line).
//
// Fault name: "CommandLineToArgvW".

#include <string>
#include <string_view>

#include "platform/system/windows_types.h"

using HLOCAL = void*;

// The line, the same text on every call; empty when it cannot be read.
LPWSTR GetCommandLineW();

// The words of `command_line` in one block that LocalFree frees, their number
// in `count`; null (ERROR_NOT_ENOUGH_MEMORY) when the block cannot be had.
LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count);
// Frees a block from CommandLineToArgvW; null on success.
HLOCAL LocalFree(HLOCAL memory);

namespace platform {

// One argument as CommandLineToArgvW reads it back: in quotes when it is
// empty or holds blanks or quotes, with the backslashes before a quote (and at
// the end of a quoted argument) doubled and each quote escaped.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace platform
