#include <QDir>
#include <QFileInfo>

#include "installer/logic/file_helpers.h"
#include "installer/logic/file_steps.h"
#include "platform/files.h"

namespace installer::logic {

installer::error move_file_with_backup(QString from, QString to, QString backup) {
  QString to_slashed = to;
  const bool exists = QFileInfo::exists(to_slashed.replace('\\', '/'));
  from.replace('/', '\\');
  to.replace('/', '\\');
  backup.replace('/', '\\');
  constexpr DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
  if (exists) {
    if (!MoveFileExW(to.toStdWString().c_str(), backup.toStdWString().c_str(), flags))
      return {error_code::move_file, "exists: move file: " + to + " " + backup};
    if (!MoveFileExW(from.toStdWString().c_str(), to.toStdWString().c_str(), flags))
      return {error_code::move_file, "exists: move file: " + from + " " + to};
  } else if (!MoveFileExW(from.toStdWString().c_str(), to.toStdWString().c_str(), flags)) {
    return {error_code::move_file, "move file: " + from + " " + to};
  }
  return {};
}

}  // namespace installer::logic
