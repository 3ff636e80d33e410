/*
 * Registers a URL scheme for the current user, writing the open command first and the class's own
 * values after it; a failure is not reported to the caller.
 */
#include "installer/logic/registry_steps.h"
#include "installer/logic/registry_values.h"

namespace installer::logic {

void register_url_schemes(const QString& scheme, const QString& display_name, const QString& exe) {
  // An empty scheme would name Software\Classes itself.
  if (scheme.isEmpty()) return;
  const QString class_path = "Software\\Classes\\" + scheme;

  scoped_key command;
  if (!create_key(HKEY_CURRENT_USER, class_path + "\\shell\\open\\command", KEY_ALL_ACCESS, command)) return;
  set_text_value(command.get(), QString(), '"' + exe + "\" -urlcommand \"%1\"");

  scoped_key url_class;
  // Creating the command key has also created its parents, so the class key exists by now.
  if (!open_key(HKEY_CURRENT_USER, class_path, KEY_ALL_ACCESS, url_class)) return;
  set_text_value(url_class.get(), QString(), "URL:" + display_name);
  // Windows recognises a URL scheme by the presence of this value, not by its text.
  set_text_value(url_class.get(), "URL Protocol", QString());
  scoped_key icon;
  if (create_key(url_class.get(), "DefaultIcon", KEY_ALL_ACCESS, icon)) set_text_value(icon.get(), QString(), exe);
}

}  // namespace installer::logic
