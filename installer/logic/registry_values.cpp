#include "installer/logic/registry_values.h"

#include <string>

namespace installer::logic {

bool open_key(HKEY parent, const QString& path, REGSAM access, scoped_key& key) {
  const std::wstring text = path.toStdWString();
  return RegOpenKeyExW(parent, text.c_str(), 0, access, key.out()) == ERROR_SUCCESS;
}

bool create_key(HKEY parent, const QString& path, REGSAM access, scoped_key& key) {
  const std::wstring text = path.toStdWString();
  return RegCreateKeyExW(parent, text.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key.out(),
                         nullptr) == ERROR_SUCCESS;
}

bool set_text_value(HKEY key, const QString& name, const QString& text) {
  const std::wstring value_name = name.toStdWString();
  const std::wstring data = text.toStdWString();
  // The registry counts bytes and expects the terminating zero to be included: "abc" gives (3 + 1)
  // * 2 = 8 bytes.
  return RegSetValueExW(key, value_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool set_dword_value(HKEY key, const QString& name, DWORD value) {
  const std::wstring value_name = name.toStdWString();
  // The value is passed by address, as its four raw bytes.
  return RegSetValueExW(key, value_name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

bool flush_key(HKEY key) { return RegFlushKey(key) == ERROR_SUCCESS; }

}  // namespace installer::logic
