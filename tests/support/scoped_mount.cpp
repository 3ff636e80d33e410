#include "tests/support/scoped_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zintra_test {

bool may_mount() { return ::geteuid() == 0; }

scoped_mount::scoped_mount(const std::string& source, const std::string& at) : at_(at) {
  made(::mount(source.c_str(), at.c_str(), nullptr, MS_BIND, nullptr));
}

scoped_mount::scoped_mount(const std::string& at) : at_(at) {
  made(::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512m,mode=0755"));
}

void scoped_mount::made(int result) {
  mounted_ = result == 0;
  if (!mounted_) error_ = "mount at " + at_ + ": " + std::strerror(errno);
}

scoped_mount::~scoped_mount() {
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace zintra_test
