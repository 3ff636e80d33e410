#include "config/system_info.h"
#include "installer/logic/file_helpers.h"
#include "installer/logic/file_steps.h"
#include "installer/logic/folder_maker.h"
#include "installer/logic/paths.h"
#include "platform/files/files.h"

namespace installer::logic {

installer::error copy_installer(const QString& target, bool old_name) {
  const QString name = old_name ? get_old_installer_exe_name() : get_installer_exe_name();
  if (old_name && name.isEmpty()) return {};

  QString module_path;
  if (installer::error e = get_module_path(module_path); !e.is_ok()) return e;

  const QString guid = QString::fromStdWString(config::create_guid_string());
  if (guid.isEmpty()) return {error_code::generate_guid, "copy installer: generate guid"};

  folder_maker folders;
  const QString staging = get_install_folder() + "/" + guid + "/" + name;
  if (installer::error e = create_parent_folder(staging, folders); !e.is_ok()) return e;

  if (!CopyFileW(module_path.toStdWString().c_str(), native_path(staging).c_str(), FALSE))
    return {error_code::copy_installer, "copy installer to tmp: " + staging};

  return move_file_with_backup(staging, target + "/" + name, staging + ".tmp");
}

}  // namespace installer::logic
