#pragma once
// The system modules the stand-in knows by name, and their exports:
// user32.dll and shell32.dll with the entry points the stand-in can do, no
// dwmapi.dll (desktop composition has no counterpart here). Names compare
// without case; ".dll" may be left out.
//
//   user32.dll:  ChangeWindowMessageFilter
//   shell32.dll: SetCurrentProcessExplicitAppUserModelID, SHGetKnownFolderPath,
//                SHCreateItemFromParsingName; string table 5381, 5382, 5386
//
// Fault names: "LoadLibraryW" [module name], "GetProcAddress" [entry name],
// "LoadStringW" [string number in decimal].

#include "platform/system/windows_types.h"

using FARPROC = void (*)();
constexpr LONG ERROR_MOD_NOT_FOUND = 126;
constexpr LONG ERROR_PROC_NOT_FOUND = 127;
constexpr LONG ERROR_RESOURCE_DATA_NOT_FOUND = 1812;

// Null with ERROR_MOD_NOT_FOUND for a module the stand-in does not have.
HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
// Null with ERROR_PROC_NOT_FOUND for a name the module does not export.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Copies string `id` of the module's string table into buffer (at most
// max_chars - 1 characters and a terminating zero) and returns its length;
// 0 with ERROR_RESOURCE_NAME_NOT_FOUND when there is no such string.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int max_chars);

namespace platform::modules {

// The handle of a system module known by name, or null. GetModuleHandleW
// (platform/process/module.h) answers with it for a module name: the program imports
// these modules at load time.
HMODULE system_module(LPCWSTR name);

}  // namespace platform::modules
