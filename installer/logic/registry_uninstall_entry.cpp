#include <QCoreApplication>
#include <QStringList>

#include "config/config.h"
#include "config/version_info.h"
#include "installer/logic/paths.h"
#include "installer/logic/registry_steps.h"
#include "installer/logic/registry_values.h"

namespace installer::logic {

installer::error write_uninstall_entry() {
  const QString version = config::build_version_text;
  const QString exe = windows_form(get_product_exe_path());
  const QString display_name = get_product_display_name() + " (" +
                               QCoreApplication::translate("write_to_uninstall", "version") + " " + version + ")";
  const QStringList parts = version.split('.');
  const QString major = parts.value(0), minor = parts.value(1), patch = parts.value(2);
  const std::string_view help = config::get_config()->url(config::urls::installer_help);
  const QString help_url =
      help.empty() ? QString() : "https://" + QString::fromUtf8(help.data(), static_cast<int>(help.size()));

  constexpr REGSAM read_write = KEY_READ | KEY_WRITE;
  scoped_key current_version;
  if (!open_key(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion", read_write, current_version))
    return {error_code::open_registry_key, "open registry key: Software\\Microsoft\\Windows\\CurrentVersion"};
  scoped_key uninstall;
  if (!create_key(current_version.get(), "Uninstall", read_write, uninstall))
    return {error_code::create_registry_key,
            "create registry key: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"};
  const QString key_name = get_product_key_name();
  scoped_key entry;
  if (!create_key(uninstall.get(), key_name, read_write, entry))
    return {error_code::create_registry_key,
            "create registry key: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key_name};

  const HKEY key = entry.get();
  bool ok = true;
  ok &= set_text_value(key, "DisplayName", display_name);
  ok &= set_text_value(key, "DisplayIcon", '"' + exe + '"');
  ok &= set_text_value(key, "DisplayVersion", version);
  ok &= set_text_value(key, "VersionMajor", major);
  ok &= set_text_value(key, "VersionMinor", minor);
  ok &= set_text_value(key, "VersionPatch", patch);
  ok &= set_text_value(key, "Publisher", get_company_name());
  ok &= set_text_value(key, "InstallLocation", windows_form(get_bin_folder()));
  ok &= set_text_value(key, "UninstallString", '"' + windows_form(get_installer_exe_path()) + "\" -uninstall");
  ok &= set_dword_value(key, "NoModify", 1);
  ok &= set_dword_value(key, "NoRepair", 1);
  if (!help_url.isEmpty()) {
    ok &= set_text_value(key, "HelpLink", help_url);
    ok &= set_text_value(key, "URLInfoAbout", help_url);
    ok &= set_text_value(key, "URLUpdateInfo", help_url);
  }
  // With the entry, the referrer values and URL classes of the step reach the disk.
  ok &= flush_key(key);
  if (!ok)
    return {error_code::set_registry_value,
            "set registry value: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key_name + "\\..."};
  return {};
}

}  // namespace installer::logic
