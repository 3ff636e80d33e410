#include <QDir>
#include <QFileInfo>

#include "config/system_info.h"
#include "installer/logic/file_helpers.h"
#include "installer/logic/file_steps.h"
#include "installer/logic/folder_maker.h"
#include "installer/logic/paths.h"
#include "platform/files/files.h"

namespace installer::logic {

installer::error replace_installed_files() {
  QString module_path;
  if (installer::error e = get_module_path(module_path); !e.is_ok()) return e;
  const QString guid = QString::fromStdWString(config::create_guid_string());
  if (guid.isEmpty()) return {error_code::generate_guid, "generate guid"};
  const QString staging = get_install_folder() + "/" + guid;
  // With '/' separators the module's path has the same form as the paths listed in move_tree,
  // where the skip test compares them as text.
  const QFileInfo module(module_path.replace('\\', '/'));
  return move_tree(module.absolutePath(), get_bin_folder(), staging, module.absoluteFilePath());
}

// Paths inside the tree are joined with '/', the calls take them in '\' form.
installer::error move_tree(const QString& source, const QString& destination, const QString& staging,
                           const QString& skip) {
  const QDir dir(source);
  if (!dir.exists()) return {28, QString()};
  folder_maker folders;
  const auto hidden = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
  for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | hidden)) {
    const QString to = destination + "/" + sub.fileName();
    folders.make(to);  // the result is not needed
    if (installer::error e = move_tree(sub.absoluteFilePath(), to, staging, skip); !e.is_ok()) return e;
  }
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files | hidden)) {
    if (file.absoluteFilePath() == skip) continue;
    const QString backup = staging + "/" + file.fileName() + ".tmp";
    if (!folders.make(QFileInfo(backup).absolutePath())) return {28, QString()};
    if (installer::error e = move_file_with_backup(file.absoluteFilePath(), destination + "/" + file.fileName(), backup);
        !e.is_ok())
      return e;
  }
  return {};
}

}  // namespace installer::logic
