#pragma once
// A mount that a test makes and that is undone when its owner goes out of
// scope, also when the test fails on the way: a folder bound at another place
// (mount --bind), or a new, empty tmpfs. The unmount detaches at once, even
// while a process still uses the mount, so that nothing that removes the
// test's folders afterwards crosses into it. Mounting needs root; tests that
// mount require it (tests/support/required.h).

#include <string>

namespace zintra_test {

// Whether this process may mount (it runs as root).
bool may_mount();

class scoped_mount {
 public:
  // `source` bound at `at` (both folders that exist).
  scoped_mount(const std::string& source, const std::string& at);
  // A tmpfs at the folder `at`.
  explicit scoped_mount(const std::string& at);
  ~scoped_mount();
  scoped_mount(const scoped_mount&) = delete;
  scoped_mount& operator=(const scoped_mount&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount failed (empty once mounted).
  const std::string& error() const { return error_; }

 private:
  void made(int result);

  std::string at_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace zintra_test
