/*
 * Registers the program to start at the user's logon, as a value of the Run key named after the
 * product key; remove_registry deletes it by that same name.
 */
#include "installer/logic/paths.h"
#include "installer/logic/registry_steps.h"
#include "installer/logic/registry_values.h"

namespace installer::logic {

installer::error write_autostart(const QString& exe) {
  scoped_key run;
  if (!open_key(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                KEY_QUERY_VALUE | KEY_SET_VALUE, run))
    return {error_code::open_registry_key, "open registry key: Software\\Microsoft\\Windows\\CurrentVersion\\Run"};
  const QString key_name = get_product_key_name();
  // The quotes keep a path with spaces in one piece: C:\a b\c.exe is stored as "C:\a b\c.exe"
  // /startup.
  if (!set_text_value(run.get(), key_name, '"' + exe + "\" /startup"))
    return {error_code::set_registry_value,
            "set registry value: Software\\Microsoft\\Windows\\CurrentVersion\\Run " + key_name};
  return {};
}

}  // namespace installer::logic
