#pragma once
// Locks on files shared between the stand-in's processes: flock, retried when
// a signal interrupts it, and an owner of an exclusive lock on a lock file.

#include <chrono>
#include <string>

namespace platform {

// flock(fd, operation), retried on EINTR; false when it fails otherwise.
bool lock_file(int fd, int operation);

// Opens (creating when missing) the file at `path` and waits for an exclusive
// lock on it; the lock goes with the descriptor when the owner goes out of scope.
class file_lock {
 public:
  explicit file_lock(const std::string& path);
  // Waits at most `limit` (zero: one try); timed_out() tells a lock that
  // stayed taken by another holder for that long.
  file_lock(const std::string& path, std::chrono::milliseconds limit);
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;
  ~file_lock();

  // False when the file could not be opened or locked.
  bool locked() const { return fd_ >= 0; }
  bool timed_out() const { return timed_out_; }

 private:
  int fd_ = -1;
  bool timed_out_ = false;
};

}  // namespace platform
