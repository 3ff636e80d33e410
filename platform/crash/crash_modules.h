#pragma once
// The modules the crash path loads, in the crash-safe form of
// platform/crash/crash_safe.h (nothing allocated, no lock): "dbghelp.dll"
// (MiniDumpWriteDump) and "d3d9.dll" (Direct3DCreate9). Fault injection:
// LoadLibraryW=dbghelp.dll and LoadLibraryW=d3d9.dll, read in advance by
// prepare_faults().

#include "platform/crash/crash_safe.h"

namespace platform::crash_safe {

HMODULE LoadLibraryW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

}  // namespace platform::crash_safe
