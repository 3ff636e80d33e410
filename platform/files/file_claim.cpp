/*
 * Opens the file, locks it without waiting, then compares device and inode with what the path
 * names now; the descriptor stays open in fd_, since closing it gives up the lock.
 */
#include "platform/files/file_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_lock.h"

namespace platform {

file_claim::file_claim(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat locked {}, now {};
  if (!lock_file(fd, LOCK_EX | LOCK_NB) || ::fstat(fd, &locked) != 0 || ::lstat(path.c_str(), &now) != 0 ||
      locked.st_dev != now.st_dev || locked.st_ino != now.st_ino) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

file_claim::~file_claim() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
