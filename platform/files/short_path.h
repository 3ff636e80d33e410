#pragma once
// Short (8.3) path names: on the stand-in the short form of a path is the path
// itself.

#include "platform/system/windows_types.h"

// Copies the path of an existing file or folder into `short_path` and returns
// its length; when the buffer is too small, returns the size needed including
// the NUL. 0 with ERROR_FILE_NOT_FOUND when the path does not exist. Fault
// name "GetShortPathNameW", subject the path.
DWORD GetShortPathNameW(LPCWSTR long_path, LPWSTR short_path, DWORD size);
