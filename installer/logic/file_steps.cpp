#include "installer/logic/file_steps.h"

#include "config/version_info.h"
#include "installer/logic/paths.h"
#include "installer/logic/registry_steps.h"

namespace installer::logic {
namespace {

// Nothing is written below a product folder whose application-data folder was
// not found: its text names a folder at the root of the drive. Code 2 for
// `target` then.
installer::error product_folder_for(const QString& target) {
  if (!product_folder_found())
    return installer::error(installer::error_code::create_product_folder, "create folder: " + target);
  return installer::error();
}

}  // namespace

installer::error install_files() {
  if (installer::error e = product_folder_for(get_bin_folder()); e.code() != 0) return e;
  return unpack_files(get_bin_folder());
}

// With the old product detected but no old product folder configured, the
// old updates folder is empty; the current updates folder takes its place
// rather than a folder at the root of the drive.
installer::error install_update_files() {
  QString updates = get_updates_folder();
  if (is_old_product_installed()) {
    const QString old_updates = get_old_updates_folder();
    if (!old_updates.isEmpty()) updates = old_updates;
  }
  const QString target = updates + "/" + config::build_version_text;
  if (installer::error e = product_folder_for(target); e.code() != 0) return e;
  return unpack_files(target);
}

installer::error copy_installer_to_bin() {
  if (installer::error e = product_folder_for(get_bin_folder()); e.code() != 0) return e;
  return copy_installer(get_bin_folder(), false);
}

}  // namespace installer::logic
