#include "installer/logic/folder_maker.h"

#include <QFileInfo>

#include "installer/logic/file_helpers.h"
#include "installer/logic/paths.h"
#include "platform/files/files.h"

namespace installer::logic {
namespace {

bool is_real_folder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

folder_maker::folder_maker() {
  const QString parent = parent_folder(get_product_folder());
  if (!parent.isEmpty()) own_prefix_ = parent + '/';
}

bool folder_maker::is_own(const QString& folder) const {
  return !own_prefix_.isEmpty() && folder.startsWith(own_prefix_);
}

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
  if (!is_own(folder)) return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (is_real_folder(attributes)) return true;
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  created = DeleteFileW(path.c_str()) && CreateDirectoryW(path.c_str(), nullptr);
  return created;
}

bool folder_maker::replace_links(const QString& folder) {
  if (folder.isEmpty() || made_.contains(folder)) return true;
  const QString parent = parent_folder(folder);
  if (!parent.isEmpty() && !replace_links(parent)) return false;
  if (!is_own(folder)) return true;
  const DWORD attributes = GetFileAttributesW(native_path(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return make(folder);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) made_.insert(folder, false);
  return true;
}

bool create_folder_path(const QString& folder) {
  QString path = folder;
  path.replace('\\', '/');
  return folder_maker().make(path);
}

installer::error create_parent_folder(const QString& file) {
  folder_maker folders;
  return create_parent_folder(file, folders);
}

installer::error create_parent_folder(const QString& file, folder_maker& folders) {
  if (folders.make(folder_of(file))) return {};
  return {error_code::create_product_folder, "create folder: " + QFileInfo(file).absolutePath()};
}

}  // namespace installer::logic
