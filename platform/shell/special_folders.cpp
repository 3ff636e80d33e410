#include "platform/shell/special_folders.h"

#include <cwchar>
#include <optional>
#include <string>

#include "platform/system/fault_injection.h"
#include "platform/shell/com.h"
#include "platform/system/profile.h"

namespace platform {

std::string special_folder_relative(int csidl) {
  // The create flag is masked off, so 0x801A selects the same folder as 0x001A.
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_APPDATA:
      return "AppData/Roaming";
    case CSIDL_LOCAL_APPDATA:
      return "AppData/Local";
    case CSIDL_DESKTOPDIRECTORY:
      return "Desktop";
    case CSIDL_STARTMENU:
      return "AppData/Roaming/Microsoft/Windows/Start Menu";
    case CSIDL_PROGRAMS:
      return "AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
    default:
      return {};
  }
}

std::string temp_folder() { return profile_folder("AppData/Local/Temp"); }

}  // namespace platform

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = L'\0';
  if (platform::fault::hit("SHGetFolderPathW", std::to_string(csidl & ~CSIDL_FLAG_CREATE))) return E_FAIL;
  const std::string relative = platform::special_folder_relative(csidl);
  if (relative.empty()) return E_INVALIDARG;
  const std::optional<std::wstring> form = platform::to_windows_path(platform::profile_folder(relative));
  if (!form) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  const std::wstring& folder = *form;
  if (folder.size() >= static_cast<std::size_t>(MAX_PATH)) return E_FAIL;
  std::wmemcpy(path, folder.c_str(), folder.size() + 1);
  return S_OK;
}
