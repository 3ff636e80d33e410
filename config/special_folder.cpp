/*
 * Asks the shell for a folder and converts its path to short form.
 */
#include "config/system_info.h"

#include "platform/files/short_path.h"
#include "platform/shell/special_folders.h"

namespace config {

std::wstring get_special_folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  wchar_t short_path[MAX_PATH] = {};
  const DWORD length = GetShortPathNameW(path, short_path, MAX_PATH);
  // When the buffer is too small, the call returns the size needed, not a length.
  if (length == 0 || length >= static_cast<DWORD>(MAX_PATH)) return {};
  return std::wstring(short_path, length);
}

}  // namespace config
