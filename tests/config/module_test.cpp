// The running executable as a module: its path and base name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cwchar>

#include "platform/process/module.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"

namespace {

std::wstring own_path() {
  char buffer[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return platform::to_windows_path(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0)).value();
}

TEST(module, file_name_is_the_executable_in_windows_form) {
  wchar_t path[4096] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  EXPECT_EQ(std::wstring(path, length), own_path());
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), path, 4096), length);
}

TEST(module, too_small_a_buffer_cuts_the_path) {
  wchar_t path[5] = {L'x', L'x', L'x', L'x', L'x'};
  // A five-character buffer takes four characters of the path and a terminator, yet the call
  // returns 5. Without the terminator, building the string below would run past the array.
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(path), own_path().substr(0, 4));
}

TEST(module, base_name_is_the_file_name_alone) {
  wchar_t name[256] = {};
  const DWORD length = K32GetModuleBaseNameW(CURRENT_PROCESS_PSEUDO_HANDLE, nullptr, name, 256);
  EXPECT_EQ(std::wstring(name, length), L"config_tests");
  EXPECT_EQ(K32GetModuleBaseNameW(reinterpret_cast<HANDLE>(0x1234), nullptr, name, 256), 0u);
}

TEST(module, calls_fail_when_told_to) {
  wchar_t path[256] = {};
  platform::fault::arm("GetModuleFileNameW", {}, 1);
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 256), 0u);
  platform::fault::arm("GetModuleHandleW", {}, 1);
  EXPECT_EQ(GetModuleHandleW(nullptr), nullptr);
  // The fault was armed for one call and is used up, so this null comes from the lookup itself.
  EXPECT_EQ(GetModuleHandleW(L"no_such.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  platform::fault::clear();
}

}  // namespace
