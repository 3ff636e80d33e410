#pragma once
// Creates the folders that the file steps write into, each once. A link to a
// folder in a folder's place is the user's, as a junction on Windows: it is
// kept and written through. A dangling link or a file there is no folder.

#include <QHash>
#include <QString>

namespace installer::logic {

// The folder part of a path ('/' separators): all before the last '/'.
QString parent_folder(const QString& path);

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

}  // namespace installer::logic
