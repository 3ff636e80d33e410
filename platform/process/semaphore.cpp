#include "platform/process/semaphore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>

#include "platform/files/file_lock.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace {

// The count, shared by every handle of one semaphore object in this process.
struct counter {
  std::mutex lock;
  std::condition_variable changed;
  LONG count;
  LONG maximum;
};

// How long a call waits for the guard, or for its hold on a semaphore's file,
// as long as the hive's lock.
constexpr std::chrono::milliseconds guard_wait_limit{5000};

// Set when a wait for the guard ran out; later calls try once, without
// waiting, until one gets it again, so that a stuck holder costs one wait.
std::atomic<bool> guard_busy{false};

// Serialises every create, open and close of named semaphores across processes,
// so that "nobody holds it" and "I hold it" never interleave.
class objects_guard : public platform::file_lock {
 public:
  objects_guard()
      : file_lock(platform::profile_folder("objects") + "/.objects.lock",
                  guard_busy ? std::chrono::milliseconds(0) : guard_wait_limit) {
    if (locked())
      guard_busy = false;
    else if (timed_out())
      guard_busy = true;
  }
  // The error of a call that did not get the guard.
  LONG error() const { return timed_out() ? ERROR_LOCK_VIOLATION : ERROR_ACCESS_DENIED; }
};

// A file name for an object name: letters, digits and "-_.{}" stay, every
// other byte is written %XX; very long names end in a hash.
std::string file_name_for(const std::string& name) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '{' || c == '}' || (c == '.' && !out.empty());
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xF];
    }
  }
  if (out.size() > 200) {
    char hash[24];
    std::snprintf(hash, sizeof hash, "~%016zx", std::hash<std::string>{}(name));
    out = out.substr(0, 180) + hash;
  }
  return out + ".sem";
}

std::string object_path(const std::string& name) {
  return platform::profile_path("objects") + "/" + file_name_for(name);
}

// Whether a live process holds the lock file at `path`; false when none does,
// and when what has the name is not a regular file (no holder's). Called
// under objects_guard.
bool held_by_someone(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool free = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return !free;
}

// Removes the lock file at `path` that nobody holds any more. Anything else
// with its name is no lock file and stays, for open_guard_file to set aside.
// Called under objects_guard.
void remove_unheld(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

class semaphore final : public platform::kernel_object {
 public:
  semaphore(int fd, std::string path, std::shared_ptr<counter> count)
      : fd_(fd), path_(std::move(path)), count_(std::move(count)) {}
  ~semaphore() override {
    if (fd_ < 0) return;
    objects_guard guard;
    ::close(fd_);
    if (guard.locked() && !held_by_someone(path_)) remove_unheld(path_);
  }

  DWORD wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> lock(count_->lock);
    auto ready = [&] { return count_->count > 0; };
    if (milliseconds == INFINITE)
      count_->changed.wait(lock, ready);
    else if (!count_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
      return WAIT_TIMEOUT;
    --count_->count;
    return WAIT_OBJECT_0;
  }

  BOOL release(LONG n, LONG* previous) {
    std::lock_guard<std::mutex> lock(count_->lock);
    if (n <= 0 || count_->count > count_->maximum - n) {
      SetLastError(n <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (previous) *previous = count_->count;
    count_->count += n;
    count_->changed.notify_all();
    return TRUE;
  }

 private:
  int fd_;  // the held lock file; -1 for an unnamed semaphore
  std::string path_;
  std::shared_ptr<counter> count_;
};

// The counts of the named semaphores this process holds, by lock-file path.
std::shared_ptr<counter> counter_for(const std::string& path, LONG initial, LONG maximum) {
  static std::mutex lock;
  static auto* counts = new std::unordered_map<std::string, std::weak_ptr<counter>>;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = (*counts)[path];
  if (auto existing = slot.lock()) return existing;
  auto fresh = std::make_shared<counter>();
  fresh->count = initial;
  fresh->maximum = maximum;
  slot = fresh;
  return fresh;
}

// Takes a shared hold of the named semaphore. `create` makes it when nobody
// holds it; `existed` tells whether somebody did.
HANDLE hold(const std::string& name, bool create, LONG initial, LONG maximum, bool& existed) {
  objects_guard guard;
  if (!guard.locked()) {
    SetLastError(guard.error());
    return nullptr;
  }
  std::string path = object_path(name);
  existed = held_by_someone(path);
  if (!existed) {
    remove_unheld(path);  // left behind by a holder that died
    if (!create) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  }
  // Anything else with the name (a folder, a FIFO, a link) is set aside.
  int fd = platform::open_guard_file(path);
  bool timed_out = false;
  if (fd < 0 || !platform::lock_file_within(fd, LOCK_SH, guard_wait_limit, timed_out)) {
    if (fd >= 0) ::close(fd);
    SetLastError(timed_out ? ERROR_LOCK_VIOLATION : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto count = counter_for(path, initial, maximum);
  return platform::make_handle(std::make_unique<semaphore>(fd, path, std::move(count)));
}

HANDLE create(LONG initial, LONG maximum, const std::string& name, const char* call) {
  if (platform::fault::hit(call, name)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (name.empty()) {
    auto count = std::make_shared<counter>();
    count->count = initial;
    count->maximum = maximum;
    HANDLE handle = platform::make_handle(std::make_unique<semaphore>(-1, std::string(), std::move(count)));
    SetLastError(0);
    return handle;
  }
  bool existed = false;
  HANDLE handle = hold(name, true, initial, maximum, existed);
  if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return handle;
}

HANDLE open(const std::string& name, const char* call) {
  if (platform::fault::hit(call, name)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  HANDLE handle = hold(name, false, 0, 1, existed);
  if (handle) SetLastError(0);
  return handle;
}

}  // namespace

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG maximum_count, LPCSTR name) {
  return create(initial_count, maximum_count, name ? name : "", "CreateSemaphoreA");
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG maximum_count, LPCWSTR name) {
  return create(initial_count, maximum_count, name ? platform::to_utf8(name) : std::string(), "CreateSemaphoreW");
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR name) { return open(name ? name : "", "OpenSemaphoreA"); }

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) {
  return open(name ? platform::to_utf8(name) : std::string(), "OpenSemaphoreW");
}

BOOL ReleaseSemaphore(HANDLE handle, LONG release_count, LONG* previous_count) {
  auto* object = platform::object_as<semaphore>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->release(release_count, previous_count);
}
