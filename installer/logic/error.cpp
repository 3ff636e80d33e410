/*
 * Turns an error code into its name by using the code as an index into a table.
 */
#include "installer/logic/error.h"

namespace installer {

const char* error_code_name(int code) {
  // The position is the code, so the order must follow error_code, and the unnamed 6 and 28 need
  // their empty entries.
  static const char* const names[] = {
      "ok",
      "open_files_archive",
      "create_product_folder",
      "open_file_for_write",
      "write_file",
      "start_exe",
      "",
      "open_registry_key",
      "set_registry_value",
      "get_registry_value",
      "create_registry_key",
      "copy_installer",
      "get_special_folder",
      "write_to_uninstall",
      "copy_installer_to_temp",
      "get_temp_path",
      "get_temp_file_name",
      "get_module_name",
      "start_installer_from_temp",
      "invalid_installer_pack",
      "terminate_connect_timeout",
      "terminate_procid_rcvd",
      "terminate_open_proc_failed",
      "terminate_shutdown_sent",
      "terminate_abnormal_open_proc_failed",
      "terminate_abnormal_wait_timeout",
      "generate_guid",
      "move_file",
      "",
  };
  // With 29 entries, -1 and 29 are turned away here, while 28 reaches the last, empty entry.
  if (code < 0 || code >= static_cast<int>(sizeof(names) / sizeof(names[0]))) return "";
  return names[code];
}

}  // namespace installer
