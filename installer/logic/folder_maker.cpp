#include "installer/logic/folder_maker.h"

#include <QFileInfo>

#include "installer/logic/file_helpers.h"
#include "platform/files/files.h"

namespace installer::logic {

bool folder_maker::make(const QString& folder) {
  if (folder.isEmpty()) return false;
  if (made_.contains(folder)) return true;
  // The parents first: a folder is never made or accepted through a link above it.
  const QString parent = parent_folder(folder);
  if (!parent.isEmpty() && !make(parent)) return false;
  bool created = false;
  if (!make_one(folder, created)) return false;
  made_.insert(folder, created);
  return true;
}

bool folder_maker::make_one(const QString& folder, bool& created) {
  const std::wstring path = native_path(folder);
  created = CreateDirectoryW(path.c_str(), nullptr) != FALSE;
  if (created) return true;
  if (GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS)) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

installer::error create_parent_folder(const QString& file, folder_maker& folders) {
  if (folders.make(folder_of(file))) return {};
  return {error_code::create_product_folder, "create folder: " + QFileInfo(file).absolutePath()};
}

}  // namespace installer::logic
