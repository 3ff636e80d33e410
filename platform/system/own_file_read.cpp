#include "platform/system/own_file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/system/set_aside.h"

namespace platform {

namespace {

// Opens `path` for reading without blocking; `fd` is -1 unless ok.
own_file_read open_own_file(const std::string& path, int& fd) {
  do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return own_file_read::ok;
  if (errno == ENOENT || errno == ENOTDIR) return own_file_read::absent;
  return errno == ENXIO || errno == ENODEV ? own_file_read::not_regular : own_file_read::unreadable;
}

// Reads `fd` into out[done, out.size()) until that is full or the file ends
// (`ended`); `done` counts the bytes in `out`. A failure empties `out`.
own_file_read read_into(int fd, std::string& out, std::size_t& done, bool& ended) {
  ended = false;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, &out[done], out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.clear();
      return errno == EISDIR ? own_file_read::not_regular : own_file_read::unreadable;
    }
    if (n == 0) {
      ended = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return own_file_read::ok;
}

}  // namespace

own_file_read read_open_file(int fd, std::size_t limit, std::string& out, struct stat& st) {
  out.clear();
  if (::fstat(fd, &st) != 0) return own_file_read::unreadable;
  if (!S_ISREG(st.st_mode)) return own_file_read::not_regular;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) return own_file_read::too_large;
  constexpr std::size_t chunk = 64 * 1024;
  std::size_t done = 0;
  for (bool ended = false; !ended;) {
    // Room for one more chunk, and one byte past the bound so that a file
    // that grew beyond it shows.
    if (out.size() - done < chunk) out.resize(std::min(std::max(out.size() * 2, done + chunk), limit + 1));
    if (done == out.size()) {
      out.clear();
      return own_file_read::too_large;
    }
    if (const own_file_read read = read_into(fd, out, done, ended); read != own_file_read::ok) return read;
  }
  out.resize(done);
  return own_file_read::ok;
}

own_file_read read_own_file(const std::string& path, std::size_t limit, std::string& out, struct stat* st) {
  out.clear();
  int fd;
  if (const own_file_read opened = open_own_file(path, fd); opened != own_file_read::ok) return opened;
  struct stat own {};
  const own_file_read result = read_open_file(fd, limit, out, st ? *st : own);
  ::close(fd);
  return result;
}

own_file_read read_own_file_start(const std::string& path, std::size_t limit, std::string& out, bool& whole) {
  out.clear();
  whole = false;
  int fd;
  if (const own_file_read opened = open_own_file(path, fd); opened != own_file_read::ok) return opened;
  struct stat st {};
  own_file_read result = ::fstat(fd, &st) != 0  ? own_file_read::unreadable
                         : !S_ISREG(st.st_mode) ? own_file_read::not_regular
                                                : own_file_read::ok;
  std::size_t done = 0;
  if (result == own_file_read::ok) {
    out.resize(limit + 1);  // one byte past the bound shows whether the file goes on
    bool ended = false;
    result = read_into(fd, out, done, ended);
  }
  ::close(fd);
  if (result != own_file_read::ok) return result;
  whole = done <= limit;
  out.resize(std::min(done, limit));
  return result;
}

own_file_read read_own_setting(const std::string& path, std::size_t limit, std::string& out, bool& whole) {
  const own_file_read result = read_own_file_start(path, limit, out, whole);
  if (result != own_file_read::not_regular) return result;
  return set_aside_unless_regular(path, link_at_name::followed) ? own_file_read::absent : result;
}

}  // namespace platform
