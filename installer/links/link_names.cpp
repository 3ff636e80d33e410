/*
 * Converts configured names from UTF-8 once and hands out pointers to the kept strings.
 */
#include "installer/links/link_names.h"

#include "config/config.h"
#include "platform/system/text.h"

namespace installer::links {
namespace {

std::wstring config_name(config::values key) { return platform::from_utf8(config::get_config()->string(key)); }

}  // namespace

const std::wstring* shortcut_file_name() {
  // Initialised on the first call and fixed from then on, so the configuration must be ready by
  // then. Callers must not delete the result.
  static const std::wstring name = config_name(config::values::installer_shortcut_win) + L".lnk";
  return &name;
}

const std::wstring* shortcut_display_name() {
  static const std::wstring name = config_name(config::values::product_name_full);
  return &name;
}

const std::wstring* shortcut_app_user_model_id() {
  static const std::wstring name = config_name(config::values::app_user_model_win);
  return &name;
}

}  // namespace installer::links
