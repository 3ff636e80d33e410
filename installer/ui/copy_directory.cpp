#include "installer/ui/copy_directory.h"

#include <QDir>
#include <string>

#include "platform/files/files.h"

namespace installer::ui {

bool copy_directory(const QString& source, const QString& target) {
  QDir from(source);
  QDir to(target);
  if (!from.exists() || !to.exists()) return false;

  for (const QString& name : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
    to.mkpath(name);
    copy_directory(from.filePath(name), to.filePath(name));
  }
  for (const QString& name : from.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
    const QString copy = to.filePath(name);
    // A link there goes as the link; what it points to stays.
    const std::wstring target_file = QDir::toNativeSeparators(copy).toStdWString();
    DeleteFileW(target_file.c_str());
    CopyFileW(QDir::toNativeSeparators(from.filePath(name)).toStdWString().c_str(), target_file.c_str(), FALSE);
  }
  return to.exists();
}

}  // namespace installer::ui
