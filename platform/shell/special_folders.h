#pragma once
// The user's special folders (SHGetFolderPathW), below the profile root:
//   26 CSIDL_APPDATA              AppData/Roaming
//   28 CSIDL_LOCAL_APPDATA        AppData/Local
//   16 CSIDL_DESKTOPDIRECTORY     Desktop
//   11 CSIDL_STARTMENU            AppData/Roaming/Microsoft/Windows/Start Menu
//    2 CSIDL_PROGRAMS             AppData/Roaming/Microsoft/Windows/Start Menu/Programs
// Paths are in Windows form ('\' separators), without a trailing separator.

#include <string>

#include "platform/system/windows_types.h"

constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_STARTMENU = 0x000B;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

constexpr int MAX_PATH = 260;

// Writes the folder and its NUL into `path` (MAX_PATH characters) and returns
// S_OK; creates the folder (on Windows they exist). E_INVALIDARG for a CSIDL
// the stand-in does not know, E_FAIL when the path does not fit. Fault name
// "SHGetFolderPathW", subject the CSIDL in decimal.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);

namespace platform {
// The profile-relative folder of a CSIDL ("AppData/Roaming"), empty when unknown.
std::string special_folder_relative(int csidl);
// The user's temporary folder as a Linux path (AppData/Local/Temp below the
// profile root), created when missing.
std::string temp_folder();
}  // namespace platform
