#pragma once
// Modules of the running process: the executable itself is the only module the
// stand-in knows. Its file name is /proc/self/exe in Windows form.

#include "platform/process/module_table.h"
#include "platform/system/windows_types.h"

// The executable's own module handle for a null name; for a name, the system
// module of platform/process/module_table.h, else null with ERROR_MOD_NOT_FOUND.
// Fault name "GetModuleHandleW".
HMODULE GetModuleHandleW(LPCWSTR module_name);

// The executable's path for a null module or the executable's handle. Returns
// the length without the NUL; a path longer than the buffer is cut to size - 1
// characters plus NUL, the result is `size` and the error
// ERROR_INSUFFICIENT_BUFFER. 0 on failure. Fault name "GetModuleFileNameW".
DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size);

// The pseudo-handle of the current process, as GetCurrentProcess returns it.
inline HANDLE const CURRENT_PROCESS_PSEUDO_HANDLE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
inline HANDLE GetCurrentProcess() { return CURRENT_PROCESS_PSEUDO_HANDLE; }

// The base name (file name without folders) of the executable, for the current
// process (its pseudo-handle or null) and a null or the executable's module.
// Returns the length copied (cut to size - 1 characters); 0 on failure. Fault
// name "K32GetModuleBaseNameW".
DWORD K32GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR base_name, DWORD size);
