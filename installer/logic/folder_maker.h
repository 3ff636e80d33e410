#pragma once
// Creates the folders that the file steps write into, each once. Below the
// folder that holds the product folder every part of a path is the steps'
// own: a link met there (to a folder or not, dangling or not) is removed as
// an entry and a real folder takes its place, so that nothing is written or
// moved through it. Parts above are the system's and are taken as they are.

#include <QHash>
#include <QString>

#include "installer/logic/error.h"

namespace installer::logic {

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

// Creates `folder` with all missing parents; true when it exists afterwards.
bool create_folder_path(const QString& folder);
// Creates the folder that will hold `file`, as create_folder_path; code 2
// with "create folder: <folder>" on failure.
installer::error create_parent_folder(const QString& file);
// The same through `folders`, which remembers what it made.
installer::error create_parent_folder(const QString& file, folder_maker& folders);

}  // namespace installer::logic
