/*
 * Stands in for a module loader: LoadLibraryW turns two known names into the addresses of static
 * bytes, and GetProcAddress accepts only those addresses, each with one function name. Nothing is
 * mapped, so FreeLibrary only checks the handle.
 */
#include "platform/crash/crash_modules.h"

#include <cstring>

#include "platform/crash/d3d9.h"
#include "platform/crash/minidump.h"

namespace platform::crash_safe {
namespace {

// The handles are the addresses of these.
char g_dbghelp_module, g_d3d9_module;

}  // namespace

HMODULE LoadLibraryW(LPCWSTR name) {
  // An armed fault skips the name checks and ends in the same error as an unknown name.
  if (!load_fault_armed(name)) {
    if (same_name(name, L"dbghelp.dll")) return &g_dbghelp_module;
    if (same_name(name, L"d3d9.dll")) return &g_d3d9_module;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == &g_dbghelp_module && std::strcmp(name, "MiniDumpWriteDump") == 0)
    return reinterpret_cast<FARPROC>(&::MiniDumpWriteDump);
  if (module == &g_d3d9_module && std::strcmp(name, "Direct3DCreate9") == 0)
    return reinterpret_cast<FARPROC>(&::Direct3DCreate9);
  SetLastError(127);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) { return module == &g_dbghelp_module || module == &g_d3d9_module; }

}  // namespace platform::crash_safe
