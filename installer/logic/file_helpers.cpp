#include "installer/logic/file_helpers.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "platform/files/files.h"
#include "platform/process/module.h"

namespace installer::logic {

std::wstring native_path(const QString& path) {
  QString native = path;
  native.replace('/', '\\');
  return native.toStdWString();
}

bool create_folder_path(const QString& folder) {
  if (folder.isEmpty()) return false;
  QString path = folder;
  path.replace('\\', '/');
  for (int pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const QString part = path.left(pos);
    if (QFileInfo(part).isDir()) continue;
    if (!CreateDirectoryW(native_path(part).c_str(), nullptr) &&
        !(GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS) && QFileInfo(part).isDir()))
      return false;
  }
  return true;
}

installer::error create_parent_folder(const QString& file) {
  const QString folder = QFileInfo(file).absolutePath();
  if (create_folder_path(folder)) return {};
  return {error_code::create_product_folder, "create folder: " + folder};
}

installer::error get_module_path(QString& path) {
  wchar_t module_path[1024];
  if (GetModuleFileNameW(nullptr, module_path, 1024) == 0) return {error_code::get_module_name, "get this module name"};
  path = QString::fromStdWString(module_path);
  return {};
}

bool is_contained_entry_path(const QString& path) {
  if (path.startsWith('/') || path.startsWith('\\')) return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  const auto parts = path.split(QRegularExpression(QStringLiteral("[/\\\\]")));
  for (const QString& part : parts)
    if (part == QLatin1String("..")) return false;
  return true;
}

}  // namespace installer::logic
