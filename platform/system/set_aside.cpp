#include "platform/system/set_aside.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

constexpr int names_tried = 10000;

std::string aside_name(const std::string& path, int n) {
  return path + ".broken" + (n ? "." + std::to_string(n) : std::string());
}

// Renames without replacing what has the new name; false with EEXIST when
// something does.
bool rename_to_free(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool is_entry(const std::string& path, const struct stat& seen) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino;
}

}  // namespace

std::string set_aside(const std::string& path, const struct stat* seen) {
  for (int n = 0; n < names_tried; ++n) {
    const std::string name = aside_name(path, n);
    if (!rename_to_free(path, name)) {
      if (errno == EEXIST) continue;
      return {};
    }
    if (seen && !is_entry(name, *seen)) {
      rename_to_free(name, path);
      errno = EAGAIN;
      return {};
    }
    return name;
  }
  errno = EEXIST;
  return {};
}

bool set_aside_unless_regular(const std::string& path, link_at_name links) {
  struct stat entry {}, followed {};
  if (::lstat(path.c_str(), &entry) != 0 || S_ISREG(entry.st_mode)) return true;
  if (S_ISLNK(entry.st_mode)) {
    if (links == link_at_name::replaced) return true;
    if (::stat(path.c_str(), &followed) != 0 || S_ISREG(followed.st_mode)) return true;
  }
  return !set_aside(path, &entry).empty() || errno == ENOENT;
}

}  // namespace platform
