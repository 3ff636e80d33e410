#include "tests/support/stopped_lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace zintra_test {

stopped_lock_holder::stopped_lock_holder(const std::string& lock_file) {
  pid_ = ::fork();
  if (pid_ == 0) {
    const int fd = ::open(lock_file.c_str(), O_RDWR);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::setpgid(0, 0) != 0) ::_exit(1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  int status = 0;
  holds_ = pid_ > 0 && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  if (!holds_) end();
}

stopped_lock_holder::~stopped_lock_holder() { end(); }

void stopped_lock_holder::end() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  holds_ = false;
}

}  // namespace zintra_test
