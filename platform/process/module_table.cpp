/*
 * Imitates the loading of system libraries with fixed tables of names, functions and strings that
 * are linked into the program. A module handle is the address of its table entry: system_module
 * finds it by name, and entry_of checks a handle before its exports or strings are used. Nothing
 * is loaded or counted, so handles stay valid for the life of the program. The lookups themselves
 * set no error; the public functions do.
 */
#include "platform/process/module_table.h"

#include <cstring>
#include <cwctype>
#include <string>

#include "platform/shell/shell.h"
#include "platform/shell/shell_strings.h"
#include "platform/shell/user_windows.h"
#include "platform/system/fault_injection.h"
#include "platform/system/text.h"

namespace {

// The address has lost its real type, so a caller must cast it back to the function's own
// signature before the call.
struct export_entry {
  const char* name;
  FARPROC address;
};

struct system_module_entry {
  const wchar_t* name;
  const export_entry* exports;
  std::size_t export_count;
  // When false, LoadStringW finds no string in the module, whatever the id.
  bool has_strings;
};

template <class F>
FARPROC as_proc(F* f) {
  return reinterpret_cast<FARPROC>(f);
}

const export_entry user32_exports[] = {
    {"ChangeWindowMessageFilter", as_proc(&ChangeWindowMessageFilter)},
};

const export_entry shell32_exports[] = {
    {"SetCurrentProcessExplicitAppUserModelID", as_proc(&SetCurrentProcessExplicitAppUserModelID)},
    {"SHGetKnownFolderPath", as_proc(&SHGetKnownFolderPath)},
    {"SHCreateItemFromParsingName", as_proc(&SHCreateItemFromParsingName)},
};

// The handles are the addresses of these entries.
const system_module_entry system_modules[] = {
    {L"user32", user32_exports, std::size(user32_exports), false},
    {L"shell32", shell32_exports, std::size(shell32_exports), true},
};

// Compares addresses without reading through the handle, so null, the executable's handle or a
// stray value simply gives null.
const system_module_entry* entry_of(HMODULE module) {
  for (const auto& m : system_modules)
    if (module == static_cast<const void*>(&m)) return &m;
  return nullptr;
}

// C:\Windows\SHELL32.DLL becomes shell32. The folder is dropped unchecked, and a name that is just
// ".dll" is kept as it is.
std::wstring base_name(LPCWSTR name) {
  std::wstring text(name);
  if (auto slash = text.find_last_of(L"\\/"); slash != std::wstring::npos) text.erase(0, slash + 1);
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  if (text.size() > 4 && text.compare(text.size() - 4, 4, L".dll") == 0) text.resize(text.size() - 4);
  return text;
}

}  // namespace

namespace platform::modules {

HMODULE system_module(LPCWSTR name) {
  if (!name) return nullptr;
  std::wstring base = base_name(name);
  for (const auto& m : system_modules)
    if (base == m.name) return const_cast<system_module_entry*>(&m);
  return nullptr;
}

}  // namespace platform::modules

HMODULE LoadLibraryW(LPCWSTR name) {
  // The null test must come first, since a string view cannot be built from a null pointer.
  if (!name || platform::fault::hit("LoadLibraryW", std::wstring_view(name))) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  HMODULE module = platform::modules::system_module(name);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

BOOL FreeLibrary(HMODULE module) {
  if (!entry_of(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;  // system modules stay loaded
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  const system_module_entry* m = entry_of(module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A null name or an injected fault skips the search and ends in the same error as an unknown
  // name. The comparison respects case, unlike that of module names.
  if (name && !platform::fault::hit("GetProcAddress", name)) {
    for (std::size_t i = 0; i < m->export_count; ++i)
      if (std::strcmp(m->exports[i].name, name) == 0) return m->exports[i].address;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int max_chars) {
  const system_module_entry* m = entry_of(module);
  if (!m || !buffer || max_chars <= 0) {
    SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  // Emptied before the lookup, so the caller has a valid empty string even when the id is unknown.
  // The checks above guarantee room for it.
  buffer[0] = 0;
  const wchar_t* text = m->has_strings ? platform::shell::shell32_string(id) : nullptr;
  if (!text || platform::fault::hit("LoadStringW", std::to_string(id))) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  return static_cast<int>(platform::copy_cut(text, buffer, static_cast<std::size_t>(max_chars)));
}
