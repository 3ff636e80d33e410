/*
 * Moves a file into place, first putting an existing target aside at the backup path so that a
 * failed replacement can be undone. That failure is returned even when the old file was restored;
 * only note_kept_backup records that it was not.
 */
#include <QFileInfo>

#include <utility>

#include "installer/logic/file_steps.h"
#include "installer/logic/kept_backups.h"
#include "platform/files/files.h"

namespace installer::logic {
namespace {

bool move(const QString& a, const QString& b) {
  // COPY_ALLOWED lets a file move cross volumes as copy and delete, WRITE_THROUGH returns only
  // once the move has reached the disk, and REPLACE_EXISTING overwrites a leftover backup.
  constexpr DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
  return MoveFileExW(a.toStdWString().c_str(), b.toStdWString().c_str(), flags) != FALSE;
}

}  // namespace

installer::error move_file_to_free_place(QString from, QString to) {
  from.replace('/', '\\');
  to.replace('/', '\\');
  if (!move(from, to)) return {error_code::move_file, "move file: " + from + " " + to};
  return {};
}

installer::error move_file_with_backup(QString from, QString to, QString backup) {
  // replace changes its string in place, so the test works on a copy of to.
  const bool exists = QFileInfo::exists(QString(to).replace('\\', '/'));
  if (!exists) return move_file_to_free_place(std::move(from), std::move(to));
  from.replace('/', '\\');
  to.replace('/', '\\');
  backup.replace('/', '\\');
  if (!move(to, backup)) return {error_code::move_file, "exists: move file: " + to + " " + backup};
  if (!move(from, to)) {
    // The old file goes back; when even that fails it stays at its backup,
    // which the install folder then keeps.
    if (!move(backup, to)) note_kept_backup(backup, to);
    return {error_code::move_file, "exists: move file: " + from + " " + to};
  }
  return {};
}

}  // namespace installer::logic
