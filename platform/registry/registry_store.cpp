#include "platform/registry/registry_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_lock.h"
#include "platform/registry/registry_json.h"
#include "platform/system/own_file_read.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "platform/system/replace_file.h"
#include "platform/system/set_aside.h"

namespace platform::registry {
namespace {

// A file written within this time before it was read may still change
// without a new time stamp (the file system's clock ticks coarsely); its
// content is compared once more before the parsed copy is trusted.
constexpr long long racy_window_ns = 20'000'000;

struct file_id {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};

  explicit file_id(const struct stat& st = {})
      : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim) {}
  bool operator==(const file_id& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

long long nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

long long now_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

enum class look_result { ok, damaged, unreadable };

// A hive file without write bits, or one this user may not write, is
// read-only, as a file with the read-only attribute on Windows: it is not
// replaced (its folder may allow a rename over it).
bool read_only(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  return (st.st_mode & 0222) == 0 || (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES);
}

// The Windows error of a hive write that failed with `err`.
LONG write_error(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    default: return ERROR_WRITE_FAULT;
  }
}

void report_unwritten(const std::string& path);

class store {
 public:
  LONG read(const std::function<LONG(hive&)>& look) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (LONG r = current(false); r != ERROR_SUCCESS) return r;
    return look(hive_);
  }

  LONG modify(const std::function<LONG(hive&, bool&)>& change, bool later) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (LONG r = current(true); r != ERROR_SUCCESS) {
      if (!dirty_) release_lock();
      return r;
    }
    const bool kept_before = dirty_;
    bool changed = false;
    LONG result = change(hive_, changed);
    if (result == ERROR_SUCCESS && changed) dirty_ = true;
    if (dirty_ && later) return result;
    LONG written = dirty_ ? write_out() : ERROR_SUCCESS;
    if (written != ERROR_SUCCESS && kept_before) lost_ = written;
    release_lock();
    return result == ERROR_SUCCESS ? written : result;
  }

  LONG flush(bool report_lost) {
    std::lock_guard<std::mutex> guard(mutex_);
    LONG result = ERROR_SUCCESS;
    if (holding() && dirty_) {
      result = write_out();
      release_lock();
    }
    if (report_lost) {
      if (result == ERROR_SUCCESS) result = lost_;
      lost_ = ERROR_SUCCESS;
    } else if (result != ERROR_SUCCESS) {
      lost_ = result;
    }
    return result;
  }

 private:
  bool holding() const { return lock_ && lock_pid_ == ::getpid(); }

  // Brings the parsed hive up to the file, setting damage aside; takes the
  // lock first for a change.
  LONG current(bool for_change) {
    follow_profile_root();
    if (for_change) {
      if (LONG r = take_lock(); r != ERROR_SUCCESS) return r;
    }
    look_result seen = look();
    if (seen == look_result::unreadable) return ERROR_ACCESS_DENIED;
    if (seen == look_result::ok) return ERROR_SUCCESS;
    const bool had_lock = holding();
    if (!had_lock) {
      if (LONG r = take_lock(); r != ERROR_SUCCESS) return r;
      seen = look();  // another process may have set it aside meanwhile
    }
    LONG result = seen == look_result::ok ? ERROR_SUCCESS : seen == look_result::damaged ? set_aside()
                                                                                         : ERROR_ACCESS_DENIED;
    if (!had_lock) release_lock();
    return result;
  }

  // A new profile root (tests switch between them) starts from nothing; a
  // forked child does not own its parent's lock or unwritten changes.
  void follow_profile_root() {
    if (lock_ && lock_pid_ != ::getpid()) {
      lock_.reset();
      dirty_ = false;
      loaded_ = false;
      lost_ = ERROR_SUCCESS;
    }
    std::string path = hive_path();
    if (path == path_) return;
    if (holding() && dirty_ && write_out() != ERROR_SUCCESS) report_unwritten(path_);
    release_lock();
    path_ = std::move(path);
    loaded_ = busy_ = false;
    lost_ = ERROR_SUCCESS;
  }

  LONG take_lock() {
    if (holding()) return ERROR_SUCCESS;
    std::string folder = profile_folder("registry");
    auto lock = std::make_unique<file_lock>(folder + "/HKCU.lock", busy_ ? std::chrono::milliseconds(0)
                                                                          : lock_wait_limit);
    if (!lock->locked()) {
      if (!lock->timed_out()) return write_error(errno);
      busy_ = true;
      return ERROR_LOCK_VIOLATION;
    }
    busy_ = false;
    lock_ = std::move(lock);
    lock_pid_ = ::getpid();
    trusted_ = false;
    return ERROR_SUCCESS;
  }

  void release_lock() {
    lock_.reset();
    dirty_ = false;
    trusted_ = false;
  }

  look_result look() {
    if (holding() && trusted_ && loaded_) return look_result::ok;
    look_result result = look_at_file();
    if (result == look_result::ok && holding()) trusted_ = true;
    return result;
  }

  look_result look_at_file() {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
      if (errno != ENOENT) return look_result::unreadable;
      if (!loaded_ || present_) {
        hive_ = default_hive();
        present_ = false;
        loaded_ = true;
      }
      return look_result::ok;
    }
    if (loaded_ && present_ && file_id(st) == id_ && !racy_) return look_result::ok;

    const long long read_at = now_ns();
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == ENXIO || errno == ENODEV)) return look_result::damaged;  // a socket, a device
    if (fd < 0) return errno == ENOENT ? look_at_file() : look_result::unreadable;
    std::string text;
    look_result result = read_regular(fd, st, text);
    ::close(fd);
    if (result != look_result::ok) return result;
    const bool same = loaded_ && present_ && hive_.source && *hive_.source == text;
    id_ = file_id(st);
    racy_ = nanoseconds(st.st_mtim) + racy_window_ns >= read_at;
    if (same) return look_result::ok;
    hive parsed;
    if (!from_json(std::move(text), parsed)) {
      loaded_ = false;
      return look_result::damaged;
    }
    add_default_keys(parsed);  // as on Windows, they are there whatever the file holds
    hive_ = std::move(parsed);
    present_ = loaded_ = true;
    return look_result::ok;
  }

  // The whole file, when it is a regular file within the hive's bound; one
  // that is not, or is larger, is damaged (and is not read).
  static look_result read_regular(int fd, struct stat& st, std::string& text) {
    switch (read_open_file(fd, hive_file_limit, text, st)) {
      case own_file_read::ok: return look_result::ok;
      case own_file_read::not_regular:
      case own_file_read::too_large: return look_result::damaged;
      case own_file_read::absent:
      case own_file_read::unreadable: break;
    }
    return look_result::unreadable;
  }

  // Keeps the damaged hive for a person to look at and starts afresh.
  LONG set_aside() {
    const std::string aside = platform::set_aside(path_);
    if (aside.empty()) return ERROR_ACCESS_DENIED;
    std::fprintf(stderr, "registry: %s is damaged; kept as %s, a fresh hive replaces it\n", path_.c_str(),
                 aside.c_str());
    hive_ = default_hive();
    present_ = false;
    loaded_ = true;
    return write_out();
  }

  // Temporary files of writers that were killed: under the lock no one else
  // is writing one.
  void remove_stale_temporaries() const {
    const std::string folder = profile_folder("registry");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir))
      if (std::strncmp(entry->d_name, "HKCU.json.tmp.", 14) == 0) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::closedir(dir);
  }

  // Writes the hive in memory. On failure the changes are dropped, so that
  // this process sees what the file holds, as every other process does.
  LONG write_out() {
    dirty_ = false;
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && read_only(path_, st)) {
      loaded_ = false;
      return ERROR_ACCESS_DENIED;
    }
    remove_stale_temporaries();
    errno = 0;
    const bool written = write_json(hive_, [&](const std::vector<std::string_view>& parts) {
      return platform::fault::hit("HiveWrite", path_) ? (errno = ENOSPC, false)
                                                         : replace_file(path_, ".tmp.", parts, true);
    });
    if (!written || ::stat(path_.c_str(), &st) != 0) {
      loaded_ = false;  // the file holds what it held: read it again
      return write_error(errno);
    }
    id_ = file_id(st);
    present_ = loaded_ = true;
    racy_ = false;
    trusted_ = true;
    return ERROR_SUCCESS;
  }

  std::mutex mutex_;
  std::string path_;
  hive hive_;
  bool loaded_ = false, present_ = false, racy_ = false;
  file_id id_;
  std::unique_ptr<file_lock> lock_;
  pid_t lock_pid_ = 0;
  bool trusted_ = false;  // checked against the file since the lock was taken
  bool dirty_ = false;    // changes not yet written; only while holding the lock
  bool busy_ = false;     // the last wait for the lock ran out
  // A failed write of changes that their calls had reported as made, kept
  // for the next flush that reports it (a closing caller seldom checks).
  LONG lost_ = ERROR_SUCCESS;
};

void report_unwritten(const std::string& path) {
  std::fprintf(stderr, "registry: changes could not be written to %s\n", path.c_str());
}

store& the_store() {
  // Never destroyed: threads may still ask while the process ends. Changes
  // kept for later are written at exit.
  static store* s = [] {
    auto* made = new store;
    std::atexit([] {
      if (the_store().flush(true) != ERROR_SUCCESS) report_unwritten(hive_path());
    });
    return made;
  }();
  return *s;
}

}  // namespace

LONG read(const std::function<LONG(hive& h)>& look) { return the_store().read(look); }

LONG modify(const std::function<LONG(hive& h, bool& changed)>& change, bool later) {
  return the_store().modify(change, later);
}

LONG flush(bool report_lost) { return the_store().flush(report_lost); }

std::string hive_path() { return profile_path("registry/HKCU.json"); }

}  // namespace platform::registry
