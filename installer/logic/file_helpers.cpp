/*
 * Path and folder helpers that let the file steps accept either separator: Windows calls get '\',
 * while the folder logic works on '/'. Folder creation itself is left to folder_maker.
 */
#include "installer/logic/file_helpers.h"

#include <QFileInfo>

#include "installer/logic/folder_maker.h"
#include "platform/files/files.h"
#include "platform/process/module.h"

namespace installer::logic {

std::wstring native_path(const QString& path) {
  QString native = path;
  native.replace('/', '\\');
  return native.toStdWString();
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

QString folder_of(const QString& file) { return parent_folder(QString(file).replace('\\', '/')); }

installer::error create_parent_folder(const QString& file, folder_maker& folders) {
  // A bare file name has no folder part, so make gets an empty path and this fails with code 2.
  if (folders.make(folder_of(file))) return {};
  return {error_code::create_product_folder, "create folder: " + QFileInfo(file).absolutePath()};
}

installer::error get_module_path(QString& path) {
  wchar_t module_path[1024];
  if (GetModuleFileNameW(nullptr, module_path, 1024) == 0) return {error_code::get_module_name, "get this module name"};
  path = QString::fromStdWString(module_path);
  return {};
}

bool is_contained_entry_path(const QString& path) {
  if (path.startsWith('/') || path.startsWith('\\')) return false;
  // This also turns away drive-relative paths such as "C:x".
  if (path.size() >= 2 && path[1] == ':') return false;
  // Each part between separators ('/' or '\\') must not be "..".
  int start = 0;
  // Running to size() inclusive tests the last part too. In "a/../b" the separator at i = 4 closes
  // the part begun at 2, whose two dots give false; "..." has length 3 and passes.
  for (int i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    if (i - start == 2 && path[start] == '.' && path[start + 1] == '.') return false;
    start = i + 1;
  }
  return true;
}

}  // namespace installer::logic
