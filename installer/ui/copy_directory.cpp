#include "installer/ui/copy_directory.h"

#include <QDir>
#include <QFile>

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
    if (QFile::exists(copy)) QFile::remove(copy);
    QFile::copy(from.filePath(name), copy);
  }
  return to.exists();
}

}  // namespace installer::ui
