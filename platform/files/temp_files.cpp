#include "platform/files/temp_files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shell/special_folders.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "platform/system/system_info.h"

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  if (platform::fault::hit("GetTempPathW")) return 0;
  const std::optional<std::wstring> folder = platform::to_windows_path(platform::profile_folder("AppData/Local/Temp"));
  if (!folder) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::wstring path = *folder + L"\\";
  if (!buffer || size < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
  std::wmemcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name) {
  if (!path || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (platform::fault::hit("GetTempFileNameW", std::wstring_view(path))) return 0;
  std::wstring folder(path);
  if (folder.size() > static_cast<std::size_t>(MAX_PATH - 14)) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  std::wstring start = folder + std::wstring(prefix ? prefix : L"").substr(0, 3);
  auto form = [&](UINT number) {
    wchar_t hex[16];
    std::swprintf(hex, 16, L"%X", number);
    return start + hex + L".tmp";
  };
  auto give = [&](const std::wstring& text) {
    std::wmemcpy(name, text.c_str(), text.size() + 1);
  };

  const std::optional<std::string> linux_folder = platform::from_windows_path(start);
  if (!linux_folder) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  struct stat st {};
  if (::stat(platform::from_windows_path(folder)->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  if (unique != 0) {
    unique &= 0xFFFF;
    give(form(unique));
    return unique;
  }
  auto ticks = std::chrono::steady_clock::now().time_since_epoch();
  UINT number = static_cast<UINT>(std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count()) & 0xFFFF;
  for (int tries = 0; tries < 0x10000; ++tries, number = (number + 1) & 0xFFFF) {
    if (number == 0) continue;
    std::wstring candidate = form(number);
    int fd = ::open(platform::from_windows_path(candidate)->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      give(candidate);
      return number;
    }
    if (errno != EEXIST) {
      SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  SetLastError(80);  // ERROR_FILE_EXISTS: every number is taken
  return 0;
}
