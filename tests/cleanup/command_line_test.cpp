// Windows command lines: the stand-in's splitting and the installer's quoting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/logic/command_line.h"
#include "platform/process/create_process.h"

namespace {

using words = std::vector<std::wstring>;

// The round trip feeds make_command_line's output to split_command_line, so a mistake on either
// side shows as a changed word. The list mixes the hard cases: blanks, a tab, an empty argument,
// quotes, and backslashes at the end or before a quote.
TEST(command_line, quoted_arguments_split_back_into_themselves) {
  const words arguments = {L"plain",       L"with blank",          L"",
                           L"quote\"in",   L"trailing\\",          L"C:\\path with\\blank\\",
                           L"back\\\\\"s", L"\\\\server\\share x", L"tab\there"};
  const std::wstring line = installer::logic::make_command_line(L"C:\\Program Files\\x.exe", arguments);
  const words split = platform::split_command_line(line);
  // The count includes the program name. It has to be an ASSERT, because the loop below indexes
  // split[i + 1] for each argument.
  ASSERT_EQ(split.size(), arguments.size() + 1) << std::string(line.begin(), line.end());
  EXPECT_EQ(split[0], L"C:\\Program Files\\x.exe");
  for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(split[i + 1], arguments[i]);
}

TEST(command_line, windows_rules_for_quotes_and_backslashes) {
  struct case_ {
    std::wstring line;
    words expected;
  };
  // The C++ literals double the backslashes once more: the third row is the text p a\\\"b, where
  // three backslashes before the quote (n = 1) give one backslash and a literal quote, a\"b.
  const case_ cases[] = {
      {L"\"C:\\a b\\p.exe\" x", {L"C:\\a b\\p.exe", L"x"}},
      {L"C:\\dir\\p.exe\targ", {L"C:\\dir\\p.exe", L"arg"}},
      {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},        // 2n+1 backslashes: n and a quote
      {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},      // 2n backslashes: n, the quote opens
      {L"p c\\d", {L"p", L"c\\d"}},                // lone backslashes stay
      {L"p \"e\"\"f\"", {L"p", L"e\"f"}},          // "" inside quotes
      {L"p \"\"  x", {L"p", L"", L"x"}},           // an empty argument
      {L"\"p q\\\" r", {L"p q\\", L"r"}},          // program name: backslashes stay
  };
  for (const auto& c : cases) EXPECT_EQ(platform::split_command_line(c.line), c.expected);
}

}  // namespace

namespace {

// The first call names an existing program, so only the folder can make it fail; the second drops
// the folder, so only the program can.
TEST(create_process, missing_working_folder_and_program_fail_with_their_errors) {
  wchar_t line[] = L"/bin/true";
  STARTUPINFOW startup{};
  PROCESS_INFORMATION info{};
  EXPECT_FALSE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, L"\\no\\such\\folder", &startup,
                              &info));
  EXPECT_EQ(GetLastError(), 267u);
  wchar_t missing[] = L"\\no\\such\\program.exe arg";
  EXPECT_FALSE(CreateProcessW(nullptr, missing, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(create_process, handles_wait_for_the_end_of_the_program) {
  wchar_t line[] = L"\\bin\\sh -c \"sleep 0.2\"";
  STARTUPINFOW startup{};
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  // A zero timeout polls without waiting; the program's 0.2 s sleep keeps it running past this
  // check.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));
}

}  // namespace
