#pragma once
// Every install path and name, derived from the product configuration and the
// user's special folders. Paths use '/' and are never normalised; callers turn
// them into native form at the Windows calls. Nothing here fails: an
// unavailable input gives an empty component. The product, old product, bin,
// updates and old updates folders are computed once per process.

#include <QString>

#include <string_view>

namespace installer::logic {

// The Windows form of a path: every '/' turned into '\'.
QString windows_form(QString path);

// A special folder (CSIDL), '\' turned into '/'; empty on failure.
QString get_shell_folder(int csidl);
QString get_roaming_app_data();
QString get_local_app_data();

QString get_product_folder();
QString get_old_product_folder();    // empty when there is no old product
QString get_local_product_folder();
QString get_bin_folder();
QString get_install_folder();
QString get_updates_folder();
QString get_old_updates_folder();    // empty when there is no old product
QString get_settings_folder();
QString get_key_file_path();

// Whether the product folder (and so every folder built on it) and the local
// product folder stand on a special folder that was found and a product path
// that is set. When not, the texts above still name the fallback (such as
// "/Zintra", the root of the drive on Windows), and nothing may be removed,
// moved or written there.
bool product_folder_found();
bool local_product_folder_found();

QString get_product_exe_name();
QString get_product_exe_path();
QString get_installer_exe_name();
QString get_old_installer_exe_name();
QString get_installer_exe_path();

QString get_product_key_name();
QString get_old_product_key_name();
QString get_product_display_name();
QString get_menu_folder();
QString get_company_name();

// The "path" value of the product's (old: the old product's) key under
// HKEY_CURRENT_USER\Software; empty when missing or not a terminated text.
QString get_installed_product_path(bool old);
// The messenger's running-instance semaphore name (a view of the configuration's text).
std::string_view get_main_mutex_name(bool old);
// The command channel's pipe name.
QString get_pipe_name(bool old);

// Tests only: empties the five folder caches, so that a case with a new
// profile root or configuration computes them anew.
void reset_path_caches_for_tests();

}  // namespace installer::logic
