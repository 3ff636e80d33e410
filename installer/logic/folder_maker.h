#pragma once
// Creates the folders that the file steps write into, each once. A link to a
// folder in a folder's place is the user's, as a junction on Windows: it is
// kept and written through. A dangling link or a file there is no folder.

#include <QHash>
#include <QString>

#include "installer/logic/error.h"

namespace installer::logic {

class folder_maker {
 public:
  // Makes `folder` ('/' separators) and every missing folder above it; true
  // when it is a folder (or a link to one) afterwards. A folder made or
  // checked once is not looked at again.
  bool make(const QString& folder);
  // True when `folder` was made by this maker (it did not exist before), so
  // that it holds nothing but what was put there since.
  bool created(const QString& folder) const { return made_.value(folder, false); }

 private:
  // Makes one folder whose parent exists; `created` tells whether it was not
  // there before.
  bool make_one(const QString& folder, bool& created);

  QHash<QString, bool> made_;  // folder -> made by this maker
};

// Creates the folder that will hold `file` through `folders`, which
// remembers what it made; code 2 with "create folder: <folder>" on failure.
installer::error create_parent_folder(const QString& file, folder_maker& folders);

}  // namespace installer::logic
