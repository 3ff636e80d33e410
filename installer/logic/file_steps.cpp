#include "installer/logic/file_steps.h"

#include "config/version_info.h"
#include "installer/logic/file_helpers.h"
#include "installer/logic/paths.h"
#include "installer/logic/registry_steps.h"
#include "platform/files/files.h"

namespace installer::logic {
namespace {

installer::error folder_error(const QString& folder) {
  return installer::error(installer::error_code::create_product_folder, "create folder: " + folder);
}

// The product folder the steps write below: nothing is written below one whose
// application-data folder was not found (its text names a folder at the root
// of the drive), and a link in its place goes, so that a real folder is made
// and nothing is written where the link points. Code 2 for `target` otherwise.
installer::error product_folder_for(const QString& target) {
  if (!product_folder_found()) return folder_error(target);
  const std::wstring product = native_path(get_product_folder());
  const DWORD attributes = GetFileAttributesW(product.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !RemoveDirectoryW(product.c_str()) && !DeleteFileW(product.c_str()))
    return folder_error(target);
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
