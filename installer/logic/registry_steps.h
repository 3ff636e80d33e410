#pragma once
// The installer's registry entries under HKEY_CURRENT_USER: the product key
// ("path", "referer", "referer_first", "update_version"), the autostart value,
// the URL protocol classes and the uninstall entry; their removal; and the test
// for an installed old product.

#include <QString>

#include "installer/logic/error.h"
#include "platform/registry/registry.h"

namespace installer::logic {

// Steps.
installer::error write_install_registry();
// Removes the product key, the uninstall entry, the autostart value and the
// installer's own URL class; always succeeds.
installer::error remove_registry();
installer::error write_update_version();

// True when the old product's key holds a non-empty, well-formed "path".
bool is_old_product_installed();

// Operations of write_install_registry.
// Sets the autostart value: exe in double quotes, a blank, "/startup".
installer::error write_autostart(const QString& exe);
// The referrer tag of the running installer's file name.
QString referer_from_file_name();
// The same for a given base file name ("zintrasetup_rfrabc (1).exe" -> "abc").
QString referer_from_base_name(const QString& base_name);
// Writes "referer", and "referer_first" unless that already holds a valid text.
void write_referer(HKEY product_key);
// Registers one URL scheme with its display name, handled by exe.
void register_url_schemes(const QString& scheme, const QString& display_name, const QString& exe);
installer::error write_uninstall_entry();

}  // namespace installer::logic
