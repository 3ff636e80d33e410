#pragma once
// Creates the folders that the file steps write into, each once. Below the
// folder that holds the product folder every part of a path is the steps'
// own: a link met there (to a folder or not, dangling or not) is removed as
// an entry and a real folder takes its place, so that nothing is written or
// moved through it. Parts above are the system's and are taken as they are.

#include <QHash>
#include <QString>

namespace installer::logic {

// The folder part of a path ('/' separators): all before the last '/'.
QString parent_folder(const QString& path);

class folder_maker {
 public:
  folder_maker();

  // Makes `folder` ('/' separators) and every missing folder above it; true
  // when it is a real folder afterwards. A folder made or checked once is
  // not looked at again.
  bool make(const QString& folder);
  // True when `folder` was made by this maker (it did not exist before), so
  // that it holds nothing but what was put there since.
  bool created(const QString& folder) const { return made_.value(folder, false); }
  // Replaces a link at `folder` or above it (in the own part) by a real
  // folder; a missing folder stays missing. False when that failed.
  bool replace_links(const QString& folder);

 private:
  bool is_own(const QString& folder) const;
  // Makes one folder whose parent is a real folder; `created` tells whether
  // it was not there before.
  bool make_one(const QString& folder, bool& created);

  QString own_prefix_;  // the product folder's parent and '/'; empty: nothing is own
  QHash<QString, bool> made_;  // folder -> made by this maker
};

}  // namespace installer::logic
