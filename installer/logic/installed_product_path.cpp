#include "installer/logic/paths.h"
#include "installer/logic/registry_values.h"

namespace installer::logic {

QString get_installed_product_path(bool old) {
  const QString subkey = "Software\\" + (old ? get_old_product_key_name() : get_product_key_name());
  scoped_key key;
  if (!open_key(HKEY_CURRENT_USER, subkey, KEY_READ, key)) return {};

  // Room for 1024 characters; sizes are in bytes of wchar_t text.
  constexpr DWORD capacity = 1024;
  wchar_t buffer[capacity] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  if (RegQueryValueExW(key.get(), L"path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
  if (size % sizeof(wchar_t) != 0) return {};
  const DWORD count = size / sizeof(wchar_t);
  if (count == 0) return {};
  if (buffer[count - 1] != L'\0') return {};
  // The text up to its first NUL, taken as stored (REG_EXPAND_SZ is not expanded).
  return QString::fromWCharArray(buffer);
}

}  // namespace installer::logic
