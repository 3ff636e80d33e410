#pragma once
// Listing a folder (FindFirstFileW / FindNextFileW / FindClose). The pattern
// is a folder and a last part of '*' and '?' wildcards ("*.*" matches every
// name, as on Windows); "." and ".." are listed first, like on Windows.
// Fault names "FindFirstFileW" (subject: the pattern) and "FindNextFileW".

#include "platform/system/windows_structs.h"
#include "platform/system/windows_types.h"

constexpr LONG ERROR_NO_MORE_FILES = 18;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[260];
  WCHAR cAlternateFileName[14];
};

// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);
