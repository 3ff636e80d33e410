#include <QDir>

#include "config/config.h"
#include "installer/logic/cleanup_steps.h"
#include "installer/logic/paths.h"

namespace installer::logic {

installer::error remove_product_folders() {
  // Each folder is the application-data folder and the product path; with
  // either part unknown, the path would name a parent of the product folder.
  const std::string_view path_value = config::get_config()->string(config::values::product_path);
  const QString product_path = QString::fromUtf8(path_value.data(), static_cast<int>(path_value.size()));
  if (product_path.isEmpty()) return installer::error();
  if (!get_roaming_app_data().isEmpty()) QDir(get_product_folder()).removeRecursively();
  const QString local = get_local_app_data();
  if (!local.isEmpty()) QDir(local + '/' + product_path).removeRecursively();
  return installer::error();
}

}  // namespace installer::logic
