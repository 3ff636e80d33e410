#include "platform/system/own_file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/system/set_aside.h"

namespace platform {

own_file_read read_open_file(int fd, std::size_t limit, std::string& out, struct stat& st) {
  out.clear();
  if (::fstat(fd, &st) != 0) return own_file_read::unreadable;
  if (!S_ISREG(st.st_mode)) return own_file_read::not_regular;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) return own_file_read::too_large;
  constexpr std::size_t chunk = 64 * 1024;
  std::size_t done = 0;
  for (;;) {
    // Room for one more chunk, and one byte past the bound so that a file
    // that grew beyond it shows.
    if (out.size() - done < chunk) out.resize(std::min(std::max(out.size() * 2, done + chunk), limit + 1));
    if (done == out.size()) {
      out.clear();
      return own_file_read::too_large;
    }
    const ssize_t n = ::read(fd, &out[done], out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.clear();
      return errno == EISDIR ? own_file_read::not_regular : own_file_read::unreadable;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return own_file_read::ok;
}

own_file_read read_own_file(const std::string& path, std::size_t limit, std::string& out, struct stat* st) {
  out.clear();
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return own_file_read::absent;
    return errno == ENXIO || errno == ENODEV ? own_file_read::not_regular : own_file_read::unreadable;
  }
  struct stat own {};
  const own_file_read result = read_open_file(fd, limit, out, st ? *st : own);
  ::close(fd);
  return result;
}

own_file_read read_own_setting(const std::string& path, std::size_t limit, std::string& out) {
  const own_file_read result = read_own_file(path, limit, out);
  if (result != own_file_read::not_regular) return result;
  return set_aside_unless_regular(path, link_at_name::followed) ? own_file_read::absent : result;
}

}  // namespace platform
