#include "platform/process/module.h"

#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

#include "platform/process/module_table.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace {

// Any stable non-null value serves as the executable's module handle.
char executable_module_marker;
HMODULE executable_module() { return &executable_module_marker; }

// Null and the marker's address both stand for the executable; handles from the module table do
// not pass.
bool is_executable(HMODULE module) { return module == nullptr || module == executable_module(); }

// Empty when unknown; nullopt when the path has no Windows form.
std::optional<std::wstring> executable_path() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::wstring();
  return platform::to_windows_path(std::string(buffer, static_cast<std::size_t>(length)));
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR module_name) {
  if (platform::fault::hit("GetModuleHandleW", module_name ? std::wstring_view(module_name) : std::wstring_view())) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A null name is answered before the table, which knows nothing of the executable.
  if (!module_name) return executable_module();
  // The system modules the program imports are loaded from its start.
  HMODULE module = platform::modules::system_module(module_name);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size) {
  if (!is_executable(module)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::optional<std::wstring> form = executable_path();
  if (!form) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::wstring& path = *form;
  if (platform::fault::hit("GetModuleFileNameW", path) || path.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (!file_name || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const DWORD copied = static_cast<DWORD>(platform::copy_cut(path, file_name, size));
  if (copied < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  SetLastError(ERROR_SUCCESS);
  return copied;
}

DWORD K32GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR base_name, DWORD size) {
  if (process != nullptr && process != CURRENT_PROCESS_PSEUDO_HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!is_executable(module)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::optional<std::wstring> form = executable_path();
  if (!form) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::wstring& path = *form;
  if (platform::fault::hit("K32GetModuleBaseNameW", path) || path.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (!base_name || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::size_t slash = path.find_last_of(L'\\');
  return static_cast<DWORD>(
      platform::copy_cut(slash == std::wstring::npos ? path : path.substr(slash + 1), base_name, size));
}
