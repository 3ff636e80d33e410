#include "installer/logic/paths.h"

#include "platform/registry.h"

namespace installer::logic {
namespace {

class scoped_key {
 public:
  scoped_key() = default;
  scoped_key(const scoped_key&) = delete;
  scoped_key& operator=(const scoped_key&) = delete;
  ~scoped_key() {
    if (key_) RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

QString get_installed_product_path(bool old) {
  const QString subkey = "Software\\" + (old ? get_old_product_key_name() : get_product_key_name());
  const std::wstring subkey_text = subkey.toStdWString();

  scoped_key key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey_text.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return {};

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
