/*
 * Copies a folder tree depth first, subfolders before the files beside them.
 */
#include "installer/ui/copy_directory.h"

#include <QDir>
#include <QFile>

#include "platform/files/files.h"

namespace installer::ui {

bool copy_directory(const QString& source, const QString& target) {
  QDir from(source);
  QDir to(target);
  if (!from.exists() || !to.exists()) return false;

  for (const QString& name : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
    // The folder must exist before the recursive call, which otherwise returns false without
    // copying.
    to.mkpath(name);
    copy_directory(from.filePath(name), to.filePath(name));
  }
  for (const QString& name : from.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
    const QString copy = to.filePath(name);
    // A link there goes as the link; what it points to stays.
    DeleteFileW(QDir::toNativeSeparators(copy).toStdWString().c_str());
    // QFile::copy does not overwrite, so an existing file has to be gone by now.
    QFile::copy(from.filePath(name), copy);
  }
  return to.exists();
}

}  // namespace installer::ui
