#pragma once
// The user's temporary folder and unique temporary files. The folder is
// AppData/Local/Temp below the profile root, created on demand.

#include "platform/system/windows_types.h"

constexpr LONG ERROR_DIRECTORY = 267;

// Writes the folder in Windows form with a closing backslash and returns its
// length; when the buffer (size characters) is too small, returns the size
// needed including the NUL and writes nothing. 0 on failure. Fault name
// "GetTempPathW".
DWORD GetTempPathW(DWORD size, LPWSTR buffer);

// Makes "<path>\<pre><uuuu>.tmp": <pre> is at most the first three characters
// of prefix, <uuuu> the upper-case hexadecimal of the unique number. With
// unique 0 a number is chosen and the empty file is created (a name that
// exists is skipped); otherwise the name is only formed. Returns the number
// used, 0 on failure (ERROR_DIRECTORY for a missing folder). `name` has room
// for MAX_PATH characters. Fault name "GetTempFileNameW", subject the folder.
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name);
