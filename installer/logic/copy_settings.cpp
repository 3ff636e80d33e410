#include <QDir>
#include <QStringList>

#include "installer/logic/cleanup_steps.h"
#include "installer/logic/paths.h"
#include "platform/files/files.h"

namespace installer::logic {
namespace {

bool is_excluded_file(const QString& name) {
  // Letter case counts here: "config.json" is left out, but "Config.json" would be copied.
  static const QStringList excluded = {"config.json", "app.ini", "dromi-config.json", "quorvel.stg"};
  return excluded.contains(name, Qt::CaseSensitive);
}

}  // namespace

void copy_settings_tree(const QString& source, const QString& destination) {
  QDir from(source);
  if (!from.exists()) return;
  for (const QString& name : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (name == QLatin1String("bin")) continue;
    QDir().mkpath(destination + '/' + name);
    copy_settings_tree(source + '/' + name, destination + '/' + name);
  }
  for (const QString& name : from.entryList(QDir::Files)) {
    if (is_excluded_file(name)) continue;
    // Never over an existing file; the copy gets the rights of a new file of
    // the profile, whatever the source's.
    CopyFileW(QDir::toNativeSeparators(source + '/' + name).toStdWString().c_str(),
              QDir::toNativeSeparators(destination + '/' + name).toStdWString().c_str(), TRUE);
  }
}

installer::error copy_old_settings() {
  const QString old_folder = get_old_product_folder();
  // An empty path must not get through, since QDir would take it as the current directory.
  if (!old_folder.isEmpty() && product_folder_found()) copy_settings_tree(old_folder, get_product_folder());
  return installer::error();
}

}  // namespace installer::logic
