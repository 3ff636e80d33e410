#include "platform/files/short_path.h"

#include <sys/stat.h>

#include <cwchar>
#include <string>

#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"

DWORD GetShortPathNameW(LPCWSTR long_path, LPWSTR short_path, DWORD size) {
  if (!long_path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring path(long_path);
  if (platform::fault::hit("GetShortPathNameW", path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  const std::optional<std::string> linux_path = platform::from_windows_path(path);
  if (!linux_path) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  struct stat st {};
  if (::stat(linux_path->c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(path.size());
  if (!short_path || size <= length) return length + 1;
  std::wmemcpy(short_path, path.c_str(), path.size() + 1);
  return length;
}
