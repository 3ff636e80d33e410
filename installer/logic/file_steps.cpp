#include "installer/logic/file_steps.h"

#include "config/version_info.h"
#include "installer/logic/paths.h"
#include "installer/logic/registry_steps.h"

namespace installer::logic {

installer::error install_files() { return unpack_files(get_bin_folder()); }

// With the old product detected but no old product folder configured, the
// old updates folder is empty; the current updates folder takes its place
// rather than a folder at the root of the drive.
installer::error install_update_files() {
  QString updates = get_updates_folder();
  if (is_old_product_installed()) {
    const QString old_updates = get_old_updates_folder();
    if (!old_updates.isEmpty()) updates = old_updates;
  }
  return unpack_files(updates + "/" + config::build_version_text);
}

installer::error copy_installer_to_bin() { return copy_installer(get_bin_folder(), false); }

}  // namespace installer::logic
