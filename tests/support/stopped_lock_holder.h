#pragma once
// A child process that holds an exclusive flock on a file and stands still:
// stopped, in a process group of its own. When the group of the test runner
// is orphaned (its shell ended), the kernel continues the stopped members of
// that group with SIGHUP and SIGCONT; the holder's own group keeps its parent
// (this process) in another group of the session, so it is never orphaned
// and nothing but its owner continues or ends it.

#include <sys/types.h>

#include <string>

namespace zintra_test {

class stopped_lock_holder {
 public:
  explicit stopped_lock_holder(const std::string& lock_file);
  ~stopped_lock_holder();
  stopped_lock_holder(const stopped_lock_holder&) = delete;
  stopped_lock_holder& operator=(const stopped_lock_holder&) = delete;

  // True once the child holds the lock and is stopped.
  bool holds() const { return holds_; }
  // Kills the child and waits for its end, which frees the lock.
  void end();

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

}  // namespace zintra_test
