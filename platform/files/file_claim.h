#pragma once
// A process's hold on an existing file against the stand-in's other
// processes, as a Windows program holds a file it opened without sharing: an
// exclusive flock taken without waiting. It goes with the owner, or with the
// process when that ends in any way.

#include <string>

namespace platform {

class file_claim {
 public:
  // Not held when the file cannot be opened (a link is not followed), when
  // another process holds it, or when, once locked, the path no longer names
  // the file that was locked (another holder deleted it meanwhile).
  explicit file_claim(const std::string& path);
  file_claim(const file_claim&) = delete;
  file_claim& operator=(const file_claim&) = delete;
  ~file_claim();

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
