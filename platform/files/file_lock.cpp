#include "platform/files/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/files/remove_folder.h"
#include "platform/system/profile.h"

namespace platform {
namespace {

// Enough for a replacement that races with another process's.
constexpr int open_attempts = 8;

// Removes what has the name of a guard file and is not one.
bool remove_non_guard(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode)) return true;  // a guard file (again): opened next time round
  if (S_ISDIR(st.st_mode)) {
    const std::optional<std::wstring> folder = to_windows_path(path);
    return folder && remove_folder_recursively(*folder);
  }
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

bool lock_file(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool lock_file_within(int fd, int operation, std::chrono::milliseconds limit, bool& timed_out) {
  timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (lock_file(fd, operation | LOCK_NB)) return true;
    if (errno != EWOULDBLOCK) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      timed_out = true;
      return false;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

int open_guard_file(const std::string& path) {
  for (int attempt = 0; attempt < open_attempts; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
      ::close(fd);
    } else if (errno != ELOOP && errno != EISDIR && errno != ENXIO && errno != ENODEV && errno != ETXTBSY &&
               errno != EEXIST) {
      return -1;
    }
    if (!remove_non_guard(path)) return -1;
  }
  errno = EAGAIN;
  return -1;
}

bool names_file(const std::string& path, int fd) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

file_lock::file_lock(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (int attempt = 0; attempt < open_attempts; ++attempt) {
    const int fd = open_guard_file(path);
    if (fd < 0) return;
    const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now()),
                               std::chrono::milliseconds(0));
    if (!lock_file_within(fd, LOCK_EX, left, timed_out_)) {
      ::close(fd);
      return;
    }
    if (names_file(path, fd)) {
      fd_ = fd;
      return;
    }
    ::close(fd);  // replaced while we waited: lock the file that has the name now
  }
}

file_lock::~file_lock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
