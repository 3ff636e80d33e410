#include <QFileInfo>

#include "config/system_info.h"
#include "installer/logic/file_helpers.h"
#include "installer/logic/file_steps.h"
#include "installer/logic/paths.h"
#include "platform/files.h"
#include "platform/module.h"

namespace installer::logic {

installer::error copy_installer(const QString& target, bool old_name) {
  const QString name = old_name ? get_old_installer_exe_name() : get_installer_exe_name();
  if (old_name && name.isEmpty()) return {};

  wchar_t module_path[1024];
  if (GetModuleFileNameW(nullptr, module_path, 1024) == 0) return {error_code::get_module_name, "get this module name"};

  const QString guid = QString::fromStdWString(config::create_guid_string());
  if (guid.isEmpty()) return {error_code::generate_guid, "copy installer: generate guid"};

  const QString staging = get_install_folder() + "/" + guid + "/" + name;
  const QString folder = QFileInfo(staging).absolutePath();
  if (!create_folder_path(folder)) return {error_code::create_product_folder, "create folder: " + folder};

  if (!CopyFileW(module_path, native_path(staging).c_str(), FALSE))
    return {error_code::copy_installer, "copy installer to tmp: " + staging};

  return move_file_with_backup(staging, target + "/" + name, staging + ".tmp");
}

}  // namespace installer::logic
