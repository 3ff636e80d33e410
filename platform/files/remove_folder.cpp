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

// The names in the open folder `dir_fd`, without "." and "..".
bool list_names(int dir_fd, std::vector<std::string>& names) {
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
  return true;
}

bool same_file(int fd, dev_t device, ino_t inode) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// Empties a folder tree without recursion and with a bounded number of open
// descriptors, whatever its depth: the folder at the top and the one being
// emptied stay open; going up opens ".." and checks that it is the folder
// that was come from (else it is found again from the top, by name).
class remover {
 public:
  remover(int top_fd, std::string path, const mount_of& mount) : top_fd_(top_fd), path_(std::move(path)), mount_(mount) {}

  void empty() {
    struct stat st {};
    if (::fstat(top_fd_, &st) != 0) return;
    levels_.push_back({std::string(), st.st_dev, st.st_ino, {}, 0});
    if (!list_names(top_fd_, levels_.back().names)) return;
    int current = ::dup(top_fd_);
    if (current < 0) return;
    while (current >= 0) {
      level& here = levels_.back();
      if (here.next < here.names.size()) {
        const std::string name = here.names[here.next++];
        current = visit(current, name);
      } else if (levels_.size() == 1) {
        break;
      } else {
        current = leave(current);
      }
    }
    if (current >= 0) ::close(current);
  }

 private:
  struct level {
    std::string name;  // in the folder above
    dev_t device;
    ino_t inode;
    std::vector<std::string> names;
    std::size_t next;
  };

  // Removes a file or link, or enters a folder; the descriptor to go on with.
  int visit(int current, const std::string& name) {
    const std::string path = path_ + "/" + name;
    struct stat st {};
    if (::fstatat(current, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return current;
    if (!S_ISDIR(st.st_mode)) {
      if (!fault::hit("DeleteFileW", path) && !images_.holds(st)) ::unlinkat(current, name.c_str(), 0);
      return current;
    }
    const mount_of inner = entry_mount(current, name.c_str(), st);
    if (inner.known != mount_.known || !same_mount(inner, mount_)) {
      // A mount point is not entered; its removal fails and it stays.
      remove_folder_entry(current, name, path);
      return current;
    }
    const int child = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) return current;
    level entered{name, st.st_dev, st.st_ino, {}, 0};
    if (!same_file(child, st.st_dev, st.st_ino) || !list_names(child, entered.names)) {
      ::close(child);
      return current;
    }
    levels_.push_back(std::move(entered));
    path_ = path;
    ::close(current);
    return child;
  }

  // Goes up from an emptied folder and removes it; -1 when the folder above
  // cannot be found again (the tree was moved meanwhile).
  int leave(int current) {
    const level done = std::move(levels_.back());
    levels_.pop_back();
    const level& above = levels_.back();
    int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0 && !same_file(parent, above.device, above.inode)) {
      ::close(parent);
      parent = -1;
    }
    ::close(current);
    if (parent < 0) parent = reopen_from_top();
    const std::string path = path_;
    path_.resize(path_.size() - done.name.size() - 1);
    if (parent >= 0) remove_folder_entry(parent, done.name, path);
    return parent;
  }

  // The folder of the deepest level, opened from the top one by one.
  int reopen_from_top() const {
    int fd = ::dup(top_fd_);
    for (std::size_t i = 1; fd >= 0 && i < levels_.size(); ++i) {
      const int next = ::openat(fd, levels_[i].name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(fd);
      fd = next;
      if (fd >= 0 && !same_file(fd, levels_[i].device, levels_[i].inode)) {
        ::close(fd);
        fd = -1;
      }
    }
    return fd;
  }

  static void remove_folder_entry(int dir_fd, const std::string& name, const std::string& path) {
    if (!fault::hit("RemoveDirectoryW", path)) ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
  }

  const int top_fd_;
  std::string path_;  // of the folder being emptied
  const mount_of mount_;
  std::vector<level> levels_;
  running_images images_;
};

}  // namespace

bool remove_folder_recursively(std::wstring_view windows_or_linux_path) {
  const std::optional<std::string> form = entry_path(windows_or_linux_path);
  if (!form || form->empty()) return false;
  const std::string& path = *form;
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
  remover(dir_fd, path, mount).empty();
  ::close(dir_fd);
  if (fault::hit("RemoveDirectoryW", path)) return false;
  return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
