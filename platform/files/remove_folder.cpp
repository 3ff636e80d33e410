/*
 * Removes a folder tree from the bottom up. Entries inside are examined and removed relative to
 * the open descriptor of their parent, so renaming a parent during the walk does not lead it to
 * another folder. The images of running processes are collected once, when the remover is made,
 * and serve the whole walk. A failure inside does not end the walk, and the rmdir of the top
 * folder decides the result.
 */
#include "platform/files/remove_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files/running_images.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"

namespace platform {
namespace {

// The mount a folder entry belongs to: the mount id where the kernel gives
// it (a bind mount of the same file system has the same device), else the device.
struct mount_of {
  // A mount id when known is set, otherwise a device number. The two kinds cannot be compared, so
  // remove_entry checks that known agrees before it compares ids.
  unsigned long long id = 0;
  bool known = false;
};

mount_of entry_mount(int dir_fd, const char* name, const struct stat& st) {
  mount_of m;
#ifdef STATX_MNT_ID
  struct statx sx {};
  // statx can succeed without filling in the mount id, so the returned mask is checked as well.
  if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
    m.id = sx.stx_mnt_id;
    m.known = true;
    return m;
  }
#endif
  m.id = static_cast<unsigned long long>(st.st_dev);
  return m;
}

bool same_mount(const mount_of& a, const mount_of& b) { return a.id == b.id; }

class remover {
 public:
  // Removes everything inside the open folder `dir_fd` (named `path`) that it
  // can; true when the folder is empty afterwards.
  bool empty_folder(int dir_fd, const std::string& path, const mount_of& mount) {
    // All names are gathered before anything is removed, because readdir need not give a complete
    // list while the folder changes.
    std::vector<std::string> names;
    {
      // closedir also closes the descriptor under the stream, so the stream gets a duplicate and
      // dir_fd stays open for the removals.
      int list_fd = ::dup(dir_fd);
      if (list_fd < 0) return false;
      DIR* dir = ::fdopendir(list_fd);
      if (!dir) {
        ::close(list_fd);
        return false;
      }
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(dir);
    }
    bool all = true;
    // remove_entry stands to the left of && so that it runs for each name, even after an earlier
    // one failed.
    for (const std::string& name : names) all = remove_entry(dir_fd, path + "/" + name, name, mount) && all;
    return all;
  }

 private:
  bool remove_entry(int dir_fd, const std::string& path, const std::string& name, const mount_of& mount) {
    struct stat st {};
    // An entry that has vanished in the meantime counts as removed.
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) {
      if (fault::hit("DeleteFileW", path) || images_.holds(st)) return false;
      return ::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT;
    }
    const mount_of inner = entry_mount(dir_fd, name.c_str(), st);
    if (inner.known == mount.known && same_mount(inner, mount)) {
      // If the folder was exchanged for a link since fstatat, O_NOFOLLOW makes this open fail.
      int child = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) return false;
      // The result is not needed: if anything stayed inside, the removal of the folder below
      // fails.
      empty_folder(child, path, mount);
      ::close(child);
    }
    // A mount point is not entered; its removal fails and it stays.
    if (fault::hit("RemoveDirectoryW", path)) return false;
    return ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
  }

  running_images images_;
};

}  // namespace

bool remove_folder_recursively(std::wstring_view windows_or_linux_path) {
  const std::string path = entry_path(windows_or_linux_path);
  if (path.empty()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) {
    if (fault::hit("DeleteFileW", path)) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  }
  if (!S_ISDIR(st.st_mode)) return true;
  int dir_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return errno == ENOENT;
  const mount_of mount = entry_mount(AT_FDCWD, path.c_str(), st);
  remover().empty_folder(dir_fd, path, mount);
  ::close(dir_fd);
  if (fault::hit("RemoveDirectoryW", path)) return false;
  return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
