/*
 * Writes the new content to a temporary file beside the target and moves it into place with rename
 * once every earlier step has succeeded. On failure the temporary file is removed and errno holds
 * the first error.
 */
#include "platform/system/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {
namespace {

// Writes the parts in order, many per system call.
bool write_all(int fd, const std::vector<std::string_view>& parts) {
  std::vector<iovec> pending;
  pending.reserve(parts.size());
  // Empty parts are left out, because a writev of nothing but empty parts returns 0, which is
  // treated below as a full disk.
  for (auto part : parts)
    if (!part.empty()) pending.push_back(iovec{const_cast<char*>(part.data()), part.size()});
  std::size_t next = 0;
  while (next < pending.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(pending.size() - next, IOV_MAX));
    ssize_t n = ::writev(fd, &pending[next], count);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    // A write may stop inside a part: with parts of 5 and 10 bytes and 8 written, the first is
    // passed over and the second resumes at offset 3 with 7 bytes left.
    auto done = static_cast<std::size_t>(n);
    while (next < pending.size() && done >= pending[next].iov_len) done -= pending[next++].iov_len;
    if (done) {
      pending[next].iov_base = static_cast<char*>(pending[next].iov_base) + done;
      pending[next].iov_len -= done;
    }
  }
  return true;
}

}  // namespace

bool replace_file(const std::string& path, std::string_view tag, std::string_view content, bool sync) {
  return replace_file(path, tag, std::vector<std::string_view>{content}, sync);
}

bool replace_file(const std::string& path, std::string_view tag, const std::vector<std::string_view>& parts,
                  bool sync) {
  std::string temp = path;
  // mkostemp replaces the six X characters in place, so temp holds the real name afterwards.
  temp.append(tag).append("XXXXXX");
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0644) == 0 && write_all(fd, parts) && (!sync || ::fdatasync(fd) == 0);
  // Saved now, since close and unlink may change errno.
  int err = errno;
  // close can report a late write error; it counts only if no earlier step failed.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = err;
  }
  return ok;
}

}  // namespace platform
