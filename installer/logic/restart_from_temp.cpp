#include <vector>

#include "installer/logic/cleanup_steps.h"
#include "installer/logic/command_line.h"
#include "installer/logic/paths.h"
#include "platform/files/files.h"
#include "platform/files/temp_files.h"
#include "platform/process/create_process.h"
#include "platform/process/module.h"
#include "platform/shell/special_folders.h"
#include "platform/system/scoped_handle.h"

namespace installer::logic {
namespace {

constexpr DWORD path_room = 1024;

installer::error failure(installer::error_code code, const char* text) {
  return installer::error(code, QString::fromLatin1(text));
}

// Copies the running installer into a new temporary file (deleted at the next
// restart where Windows grants that) and starts the copy with `arguments`.
installer::error start_temporary_copy(const std::vector<std::wstring>& arguments) {
  wchar_t temp_folder[path_room] = {};
  DWORD length = GetTempPathW(path_room, temp_folder);
  if (length == 0 || length >= path_room) return failure(installer::error_code::get_temp_path, "get temp folder");

  wchar_t temp_file[MAX_PATH] = {};
  if (GetTempFileNameW(temp_folder, L"zintra", 0, temp_file) == 0)
    return failure(installer::error_code::get_temp_file_name, "get temp folder");

  wchar_t module[path_room] = {};
  if (GetModuleFileNameW(nullptr, module, path_room) == 0)
    return failure(installer::error_code::get_module_name, "get this module name");

  if (!CopyFileW(module, temp_file, FALSE))
    return failure(installer::error_code::copy_installer, "copy installer to temp folder");

  MoveFileExW(temp_file, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);

  std::wstring command = make_command_line(temp_file, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &process))
    return failure(installer::error_code::start_installer_from_temp, "start installer from temp folder");
  scoped_handle process_handle(process.hProcess), thread_handle(process.hThread);
  return installer::error();
}

}  // namespace

installer::error restart_from_temp(const QString& folder) {
  return start_temporary_copy({L"-uninstalltmp", folder.toStdWString()});
}

installer::error uninstall_from_temp() {
  // A product folder on a special folder that was not found names a folder at
  // the root of the drive: no copy is asked to remove it.
  if (!product_folder_found()) return installer::error();
  return restart_from_temp(get_product_folder());
}

installer::error delete_updates_from_temp() { return start_temporary_copy({L"-delete_updates"}); }

}  // namespace installer::logic
