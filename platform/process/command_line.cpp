/*
 * Turns the argument list of the process into one Windows-style line and such a line back into an
 * argument list. The two directions must agree: quote_argument writes the escapes that
 * platform::split_command_line undoes. The line is built once and shared, while each split returns
 * a fresh block that the caller owns.
 */
#include "platform/process/command_line.h"

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/create_process.h"
#include "platform/system/fault_injection.h"
#include "platform/system/text.h"

namespace platform {

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(argument);
  std::wstring out = L"\"";
  // Backslashes are held back until the next character shows whether they need doubling: a\"b
  // becomes "a\\\"b", and a trailing one in "a b\" is doubled so that it cannot escape the closing
  // quote.
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L'"';
}

}  // namespace platform

namespace {

std::wstring read_command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::wstring line;
  bool program = true;
  for (std::string word; std::getline(file, word, '\0');) {
    const std::wstring text = platform::from_utf8(word);
    // The splitter reads backslashes in the program name literally, so it gets plain quotes
    // without escapes.
    if (program)
      line = text.find_first_of(L" \t") == std::wstring::npos ? text : L"\"" + text + L"\"";
    else
      line += L" " + platform::quote_argument(text);
    program = false;
  }
  return line;
}

}  // namespace

LPWSTR GetCommandLineW() {
  // Callers get a writable pointer into this one string, so a change made through it shows in
  // later calls.
  static std::wstring line = read_command_line();
  return line.data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count) {
  if (platform::fault::hit("CommandLineToArgvW")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const std::vector<std::wstring> words = platform::split_command_line(command_line ? command_line : L"");
  // The pointers, then the words with their NULs.
  std::size_t size = (words.size() + 1) * sizeof(LPWSTR);
  for (const auto& w : words) size += (w.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<LPWSTR*>(std::malloc(size));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The pointers come first because they need the stricter alignment; the text follows the closing
  // null pointer.
  auto* text = reinterpret_cast<wchar_t*>(block + words.size() + 1);
  for (std::size_t i = 0; i < words.size(); ++i) {
    block[i] = text;
    std::wmemcpy(text, words[i].c_str(), words[i].size() + 1);
    text += words[i].size() + 1;
  }
  block[words.size()] = nullptr;
  if (count) *count = static_cast<int>(words.size());
  return block;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
