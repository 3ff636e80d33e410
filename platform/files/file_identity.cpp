#include "platform/files/file_identity.h"

#include <sys/stat.h>

#include <string>

#include "platform/system/profile.h"

namespace platform {

bool same_entry(std::wstring_view a, std::wstring_view b) {
  const std::optional<std::string> first = entry_path(a), second = entry_path(b);
  if (!first || !second || first->empty() || second->empty()) return false;
  struct stat x {}, y {};
  if (::lstat(first->c_str(), &x) != 0 || ::lstat(second->c_str(), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

}  // namespace platform
