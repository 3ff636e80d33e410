#include "installer/logic/registry_steps.h"

#include <QStringList>

#include "config/config.h"
#include "config/version_info.h"
#include "installer/logic/paths.h"
#include "installer/logic/registry_values.h"

namespace installer::logic {
namespace {

constexpr REGSAM read_write = KEY_READ | KEY_WRITE;

QString config_text(config::values key) {
  const std::string_view text = config::get_config()->string(key);
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

}  // namespace

installer::error write_install_registry() {
  const QString exe = windows_form(get_product_exe_path());
  // With "Software" open, the autostart value waits to be written with the
  // product's path: a large hive is rewritten once for both.
  scoped_key software;
  const bool software_opened = open_key(HKEY_CURRENT_USER, "Software", read_write, software);
  write_autostart(exe);
  if (!software_opened) return {error_code::open_registry_key, "open registry key: Software"};

  const QString key_name = get_product_key_name();
  scoped_key product;
  if (!create_key(software.get(), key_name, read_write, product))
    return {error_code::create_registry_key, "create registry key: " + key_name};
  // The autostart value, the product key and its path reach the disk here.
  if (!set_text_value(product.get(), "path", exe) || !flush_key(product.get()))
    return {error_code::set_registry_value, "set registry value: Software\\" + key_name + "path"};

  write_referer(product.get());

  const QStringList schemes = config_text(config::values::register_url_scheme_csv).split(',');
  for (int i = 0; i + 1 < schemes.size(); i += 2) register_url_schemes(schemes[i], schemes[i + 1], exe);

  return write_uninstall_entry();
}

// The results of the delete calls are ignored, so entries that are already gone do not matter and
// the returned error is always empty. SHDeleteKeyW removes a key with everything below it.
installer::error remove_registry() {
  // An empty name would turn each path into its parent key: such a call is skipped.
  const QString key_name = get_product_key_name();
  const std::wstring product = ("Software\\" + key_name).toStdWString();
  const std::wstring entry = ("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key_name).toStdWString();
  const std::wstring value = key_name.toStdWString();
  const QString class_name = config_text(config::values::installer_hkey_class_win);
  const std::wstring url_class = ("Software\\Classes\\" + class_name).toStdWString();

  if (!key_name.isEmpty()) {
    SHDeleteKeyW(HKEY_CURRENT_USER, product.c_str());
    SHDeleteKeyW(HKEY_CURRENT_USER, entry.c_str());
    // Only this one value is deleted, since the Run key is shared with other programs.
    SHDeleteValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", value.c_str());
  }
  if (!class_name.isEmpty()) SHDeleteKeyW(HKEY_CURRENT_USER, url_class.c_str());
  return {};
}

installer::error write_update_version() {
  scoped_key software;
  if (!open_key(HKEY_CURRENT_USER, "Software", read_write, software))
    return {error_code::open_registry_key, "open registry key: Software"};

  const QString key_name = is_old_product_installed() ? get_old_product_key_name() : get_product_key_name();
  scoped_key product;
  if (!create_key(software.get(), key_name, read_write, product))
    return {error_code::create_registry_key, "create registry key: " + key_name};
  if (!set_text_value(product.get(), "update_version", config::build_version_text) || !flush_key(product.get()))
    return {error_code::set_registry_value, "set registry value: Software\\zintra.desktop update_version"};
  return {};
}

// A key alone is not enough: its "path" value must hold a terminated, non-empty text. Failing to
// open a key with read and write access also counts as not installed.
bool is_old_product_installed() {
  scoped_key software;
  if (!open_key(HKEY_CURRENT_USER, "Software", read_write, software)) return false;
  scoped_key old_product;
  if (!open_key(software.get(), get_old_product_key_name(), read_write, old_product)) return false;

  constexpr DWORD capacity = 1024;
  wchar_t buffer[capacity] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  if (RegQueryValueExW(old_product.get(), L"path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // Must come before the NUL test: with size 0, count - 1 would wrap around and index far outside
  // the buffer.
  if (size % sizeof(wchar_t) != 0 || size == 0) return false;
  const DWORD count = size / sizeof(wchar_t);
  if (buffer[count - 1] != L'\0') return false;
  // A value of 2 bytes holding just the NUL passes the tests above, and is turned down here as an
  // empty path.
  return buffer[0] != L'\0';
}

}  // namespace installer::logic
