#pragma once
// The result of every installation step: a code (0 for success) and a short
// English text naming what failed. A plain value; it travels through direct
// connections and the worker's futures only.

#include <QString>

namespace installer {

enum class error_code : int {
  ok = 0,
  open_files_archive = 1,
  create_product_folder = 2,
  open_file_for_write = 3,
  write_file = 4,
  start_exe = 5,
  // 6 is not used.
  open_registry_key = 7,
  set_registry_value = 8,
  get_registry_value = 9,
  create_registry_key = 10,
  copy_installer = 11,
  get_special_folder = 12,
  write_to_uninstall = 13,
  copy_installer_to_temp = 14,
  get_temp_path = 15,
  get_temp_file_name = 16,
  get_module_name = 17,
  start_installer_from_temp = 18,
  invalid_installer_pack = 19,
  terminate_connect_timeout = 20,
  terminate_procid_rcvd = 21,
  terminate_open_proc_failed = 22,
  terminate_shutdown_sent = 23,
  terminate_abnormal_open_proc_failed = 24,
  terminate_abnormal_wait_timeout = 25,
  generate_guid = 26,
  move_file = 27,
  // 28 (a failed folder-tree move) has no name.
};

// The name of a code ("open_files_archive"), empty for 6, 28 and unknown codes.
const char* error_code_name(int code);

class error {
 public:
  error() = default;
  error(int code, const QString& text) : code_(code), text_(text) {}
  error(error_code code, const QString& text) : code_(static_cast<int>(code)), text_(text) {}
  error(const error&) = default;
  error& operator=(const error&) = default;
  error(error&& other) noexcept : code_(other.code_), text_(std::move(other.text_)) { other.text_ = QString(); }
  error& operator=(error&& other) noexcept {
    code_ = other.code_;
    text_ = std::move(other.text_);
    return *this;
  }
  ~error() = default;

  int code() const { return code_; }
  const QString& text() const { return text_; }
  bool is_ok() const { return code_ == 0; }

 private:
  int code_ = 0;
  QString text_;
};

}  // namespace installer
