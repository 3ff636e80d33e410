// A path that has no exact counterpart in the other form: the conversion
// fails instead of naming another file, and so does every call given one.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/find_files.h"
#include "platform/files/short_path.h"
#include "platform/files/temp_files.h"
#include "platform/process/create_process.h"
#include "platform/shell/com.h"
#include "platform/shell/shell_link.h"
#include "platform/shell/special_folders.h"
#include "platform/system/profile.h"
#include "tests/support/profile_fixture.h"

namespace {

namespace fs = std::filesystem;

using path_forms = zintra_test::profile_fixture;

TEST(path_form, conversions_are_exact_or_fail) {
  struct linux_case {
    const char* path;
    bool exact;
  };
  const linux_case linux_paths[] = {
      {"/a/b c/\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", true},  // é, 中 and an emoji
      {"/a/\xef\xbf\xbd", true},                              // U+FFFD itself
      {"/a/\xff", false},
      {"/a/\xc3", false},          // cut short
      {"/a/\xc0\xaf", false},      // an overlong '/'
      {"/a/\xed\xa0\x80", false},  // a surrogate
      {"/a\\b", false},            // a '\' comes back as '/'
  };
  for (const linux_case& c : linux_paths) {
    SCOPED_TRACE(c.path);
    const std::optional<std::wstring> windows = platform::to_windows_path(c.path);
    ASSERT_EQ(windows.has_value(), c.exact);
    if (c.exact) {
      EXPECT_EQ(platform::from_windows_path(*windows), std::optional<std::string>(c.path));
    }
  }
  EXPECT_FALSE(platform::to_windows_path(std::string("/a\0b", 4)));
  EXPECT_EQ(platform::from_windows_path(L"\\a\\b/c"), std::optional<std::string>("/a/b/c"));
  for (const std::wstring& windows : {std::wstring(L"\\a\\") + wchar_t(0xD800), std::wstring(L"\\a") + wchar_t(0xDFFF),
                                      std::wstring(L"\\a") + wchar_t(0x110000), std::wstring(L"\\a\0b", 4)}) {
    EXPECT_FALSE(platform::from_windows_path(windows));
    EXPECT_FALSE(platform::entry_path(windows));
  }
}

// Beside the name with a lone surrogate lies the file that a lossy
// conversion would name instead (U+FFFD in its place): no call touches it.
TEST_F(path_forms, calls_given_a_path_without_a_linux_form_fail_with_an_invalid_name) {
  const std::string lookalike = path("x\xef\xbf\xbd");
  zintra_test::write_file(lookalike, "the lookalike");
  const std::wstring bad = platform::to_windows_path(root()).value() + L"\\x" + wchar_t(0xD800);
  const std::wstring good = platform::to_windows_path(path("good")).value();
  zintra_test::write_file(path("good"), "good");
  struct call {
    const char* name;
    std::function<bool()> fails;
  };
  const call calls[] = {
      {"CreateFileW",
       [&] { return CreateFileW(bad.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE; }},
      {"DeleteFileW", [&] { return !DeleteFileW(bad.c_str()); }},
      {"RemoveDirectoryW", [&] { return !RemoveDirectoryW(bad.c_str()); }},
      {"CreateDirectoryW", [&] { return !CreateDirectoryW((bad + L"\\sub").c_str(), nullptr); }},
      {"MoveFileExW", [&] { return !MoveFileExW(bad.c_str(), good.c_str(), MOVEFILE_REPLACE_EXISTING); }},
      {"MoveFileExW, to", [&] { return !MoveFileExW(good.c_str(), bad.c_str(), MOVEFILE_REPLACE_EXISTING); }},
      {"CopyFileW", [&] { return !CopyFileW(good.c_str(), bad.c_str(), FALSE); }},
      {"GetFileAttributesW", [&] { return GetFileAttributesW(bad.c_str()) == INVALID_FILE_ATTRIBUTES; }},
      {"GetShortPathNameW", [&] { return GetShortPathNameW(bad.c_str(), nullptr, 0) == 0; }},
      {"GetTempFileNameW",
       [&] {
         wchar_t name[MAX_PATH];
         return GetTempFileNameW(bad.c_str(), L"zin", 0, name) == 0;
       }},
      {"FindFirstFileW",
       [&] {
         WIN32_FIND_DATAW data{};
         return FindFirstFileW((bad + L"\\*").c_str(), &data) == INVALID_HANDLE_VALUE;
       }},
  };
  for (const call& c : calls) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_TRUE(c.fails());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(zintra_test::read_file(lookalike), "the lookalike");
    EXPECT_EQ(zintra_test::read_file(path("good")), "good");
  }
  EXPECT_EQ(std::vector<std::string>({"good", "x\xef\xbf\xbd"}), [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root()))
      if (entry.path().filename() != "run") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }());
}

// Windows could not list a name that it cannot name back.
TEST_F(path_forms, finding_files_leaves_out_names_without_a_windows_form) {
  for (const char* name : {"\xc3\xa9.txt", "\xff.txt", "a\\b.txt"}) zintra_test::write_file(path("f/") + name, "x");
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW((platform::to_windows_path(path("f")).value() + L"\\*.txt").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names{data.cFileName};
  while (FindNextFileW(find, &data)) names.push_back(data.cFileName);
  FindClose(find);
  EXPECT_EQ(names, std::vector<std::wstring>{L"\u00e9.txt"});
}

TEST_F(path_forms, a_command_line_or_link_text_without_an_exact_form_is_refused) {
  std::wstring line = L"/bin/true " + std::wstring(1, wchar_t(0xD800));
  STARTUPINFOW startup{};
  PROCESS_INFORMATION info{};
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  const std::wstring target = L"\\x" + std::wstring(1, wchar_t(0xDC00)) + L"\\zintra.exe";
  EXPECT_TRUE(FAILED(link->SetPath(target.c_str())));
  EXPECT_TRUE(SUCCEEDED(link->SetPath(L"\\x\\zintra.exe")));
  link->Release();
  CoUninitialize();
}

}  // namespace
