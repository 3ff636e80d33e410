#pragma once
// Creates the folders that the file steps write into, each once. Below the
// folder that holds the product folder every part of a path is the steps'
// own: a link met there (to a folder or not, dangling or not) is removed as
// an entry and a real folder takes its place, so that nothing is written or
// moved through it. Parts above are the system's and are taken as they are.

#include <QSet>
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
  // Replaces a link at `folder` or above it (in the own part) by a real
  // folder; a missing folder stays missing. False when that failed.
  bool replace_links(const QString& folder);

 private:
  bool is_own(const QString& folder) const;
  bool make_one(const QString& folder);

  QString own_prefix_;  // the product folder's parent and '/'; empty: nothing is own
  QSet<QString> made_;
};

}  // namespace installer::logic
