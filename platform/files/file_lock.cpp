/*
 * Takes flock locks, either waiting without limit or polling until a deadline. After either
 * constructor fd_ is a descriptor that holds the lock or -1, and the destructor relies on that.
 */
#include "platform/files/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

int open_lock_file(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
}

}  // namespace

bool lock_file(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

file_lock::file_lock(const std::string& path) {
  fd_ = open_lock_file(path);
  if (fd_ >= 0 && !lock_file(fd_, LOCK_EX)) {
    ::close(fd_);
    fd_ = -1;
  }
}

file_lock::file_lock(const std::string& path, std::chrono::milliseconds limit) {
  fd_ = open_lock_file(path);
  if (fd_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    // lock_file leaves errno as flock set it: EWOULDBLOCK means another holder, and any other
    // error ends the tries without setting timed_out_.
    if (lock_file(fd_, LOCK_EX | LOCK_NB)) return;
    if (errno != EWOULDBLOCK) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      timed_out_ = true;
      break;
    }
    // The last sleep is cut to the time left, and one more try follows it.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  ::close(fd_);
  fd_ = -1;
}

file_lock::~file_lock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
