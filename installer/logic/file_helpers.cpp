#include "installer/logic/file_helpers.h"

#include "platform/files/files.h"
#include "platform/process/module.h"

namespace installer::logic {

std::wstring native_path(const QString& path) {
  QString native = path;
  native.replace('/', '\\');
  return native.toStdWString();
}

QString parent_folder(const QString& path) {
  const int slash = path.lastIndexOf('/');
  return slash > 0 ? path.left(slash) : QString();
}

QString folder_of(const QString& file) { return parent_folder(QString(file).replace('\\', '/')); }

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
