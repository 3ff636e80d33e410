#include "installer/logic/cleanup_steps.h"
#include "installer/logic/paths.h"
#include "platform/files/remove_folder.h"

namespace installer::logic {

installer::error remove_product_folders() {
  // A folder whose application-data folder was not found, or without a
  // product path, would name a parent of the product folder or the drive's
  // root: it is left alone. The running installer's file stays (in use) until
  // the temporary copy removes the product folder.
  if (product_folder_found()) platform::remove_folder_recursively(get_product_folder().toStdWString());
  if (local_product_folder_found()) platform::remove_folder_recursively(get_local_product_folder().toStdWString());
  return installer::error();
}

}  // namespace installer::logic
