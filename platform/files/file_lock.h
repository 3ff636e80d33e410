#pragma once
// Locks on files shared between the stand-in's processes: flock, retried when
// a signal interrupts it, every wait bounded, and an owner of an exclusive lock
// on a lock file.
//
// A guard file is always a regular file of the stand-in's own. Whatever else
// has its name (a link, a FIFO, a socket, a folder, a device) is no one's
// guard, since no guard is ever taken on such a thing: it is set aside
// (platform/system/set_aside.h) and a new empty file takes its place.
// A lock counts only while its path still names the locked file, so a lock
// taken on a file that was replaced meanwhile is dropped and taken again.

#include <chrono>
#include <string>

namespace platform {

// flock(fd, operation), retried on EINTR; false when it fails otherwise.
bool lock_file(int fd, int operation);
// flock(fd, operation) (LOCK_SH or LOCK_EX) within `limit` (zero: one try);
// `timed_out` tells a lock that stayed taken by another holder that long.
bool lock_file_within(int fd, int operation, std::chrono::milliseconds limit, bool& timed_out);

// Opens the guard file at `path` read-write without following a link or
// blocking, creating it, or setting aside what is there when that is not a
// regular file. -1 with errno on failure.
int open_guard_file(const std::string& path);
// Whether `path` (not followed) still names the file open at `fd`.
bool names_file(const std::string& path, int fd);

// Opens (creating when missing) the guard file at `path` and waits at most
// `limit` (zero: one try) for an exclusive lock on it; the lock goes with the
// descriptor when the owner goes out of scope.
class file_lock {
 public:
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
