#include "core/dump/crash_setup.h"

#include <string>

#include "config/config.h"
#include "config/system_info.h"
#include "core/dump/crash_handler.h"
#include "platform/system/text.h"

namespace core::dump {

std::wstring crash_dump_folder() {
  constexpr int roaming_app_data = 26;
  const std::wstring roaming = config::get_special_folder(roaming_app_data);
  const std::wstring product = platform::from_utf8(config::get_config()->string(config::values::product_path));
  if (roaming.empty() || product.empty()) return {};
  return roaming + L"/" + product;
}

void install_crash_handler() {
  crash_handler::set_process_exception_handlers();
  crash_handler::set_thread_exception_handlers();
  crash_handler::enable_send_dump();
}

}  // namespace core::dump
