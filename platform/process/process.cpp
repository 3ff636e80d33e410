#include "platform/process/process.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/crash/crash_safe.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace {

// Direct system calls: glibc's own declarations of these lack C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }
// With a null siginfo the kernel fills in the same details as for a plain kill().
int signal_pidfd(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

// The one module a process reports: its executable.
HMODULE const main_module = reinterpret_cast<HMODULE>(static_cast<std::intptr_t>(0x00400000));

// The absolute path a process was started with (its argv[0], in either
// form), when that still names the file it runs; empty otherwise. The loader
// of Windows records the path as started, a junction on it kept, where
// /proc/PID/exe has every link resolved.
std::string started_path_of(DWORD pid, const struct stat& image) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string first;
  if (!std::getline(cmdline, first, '\0') || first.empty()) return {};
  std::string path = first;  // either form: a '\\' byte is never part of another character
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path[0] != '/') return {};
  path = std::filesystem::path(path).lexically_normal().string();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_dev != image.st_dev || st.st_ino != image.st_ino) return {};
  return path;
}

std::string executable_of(DWORD pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  struct stat image {};
  if (::stat(link.c_str(), &image) == 0) {
    if (std::string started = started_path_of(pid, image); !started.empty()) return started;
  }
  std::vector<char> buffer(PATH_MAX);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  // A replaced or removed executable still names the file the process was started from.
  constexpr std::string_view deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

std::wstring fault_subject(DWORD pid) {
  return platform::to_windows_path(executable_of(pid)).value_or(L"") + L"|pid=" + std::to_wstring(pid) + L"|";
}

// Owns the pidfd and closes it in the destructor, hence no copies. The kernel knows nothing of the
// Windows rights, so they are kept here for the calls to test.
class process_object : public platform::kernel_object {
 public:
  process_object(int pidfd, DWORD pid, DWORD access) : pidfd_(pidfd), pid_(pid), access_(access) {}
  ~process_object() override { ::close(pidfd_); }
  process_object(const process_object&) = delete;
  process_object& operator=(const process_object&) = delete;

  DWORD wait(DWORD milliseconds) override {
    if (!(access_ & SYNCHRONIZE)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return WAIT_FAILED;
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      // poll takes -1 as no limit. For a finite wait the time left is worked out anew in each
      // round, so that a signal does not start the wait over: interrupted 300 ms into a wait of
      // 1000, the next poll gets about 700.
      int timeout = -1;
      if (milliseconds != INFINITE) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
      }
      // A pidfd becomes readable when its process exits, even before its parent has reaped it.
      pollfd fd{pidfd_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, timeout);
      if (ready > 0) return WAIT_OBJECT_0;
      if (ready == 0) return WAIT_TIMEOUT;
      if (errno != EINTR) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
    }
  }

  // A timeout of 0 only looks and never blocks; a poll that fails counts as not ended.
  bool ended() const {
    pollfd fd{pidfd_, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
  }
  // Every bit asked about must be granted: a handle with 0x0400 alone does not allow 0x0410.
  bool allows(DWORD access) const { return (access_ & access) == access; }

  // The executable while the process still runs (so the id still names it).
  std::string executable() const {
    // The link is read first and the process tested second: if it has not ended by then, its id
    // cannot have passed to another process during the read. The other order would leave a gap for
    // that.
    std::string path = executable_of(pid_);
    return ended() ? std::string() : path;
  }

  int pidfd() const { return pidfd_; }
  DWORD pid() const { return pid_; }
  // Set by a successful TerminateProcess. Another OpenProcess of the same id makes an object of
  // its own, which does not know this code.
  std::optional<DWORD> terminate_code;

 private:
  int pidfd_;
  DWORD pid_;
  DWORD access_;
};

// Sets the last error itself, so on null the callers just return their failure value.
process_object* process_of(HANDLE handle) {
  auto* process = platform::object_as<process_object>(handle);
  if (!process) SetLastError(ERROR_INVALID_HANDLE);
  return process;
}

}  // namespace

HANDLE OpenProcess(DWORD desired_access, BOOL, DWORD process_id) {
  if (process_id == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Asked before the process is looked up, so a test can also fail an id that no process has.
  if (platform::fault::hit("OpenProcess", fault_subject(process_id))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // pid_t is signed; a larger id would turn negative in the cast below.
  if (process_id > static_cast<DWORD>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int pidfd = open_pidfd(static_cast<pid_t>(process_id));
  if (pidfd < 0) {
    SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st {};
  const std::string folder = "/proc/" + std::to_string(process_id);
  // The owner of /proc/<id> is taken as the process's user, and root may open them all. No object
  // owns the pidfd yet, so this path closes it by hand.
  if (::stat(folder.c_str(), &st) != 0 || (::geteuid() != 0 && st.st_uid != ::geteuid())) {
    ::close(pidfd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return platform::make_handle(std::make_unique<process_object>(pidfd, process_id, desired_access));
}

BOOL TerminateProcess(HANDLE process, UINT exit_code) {
  process_object* object = process_of(process);
  if (!object) return FALSE;
  if (!object->allows(PROCESS_TERMINATE) || platform::fault::hit("TerminateProcess", fault_subject(object->pid()))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A process that has ended but is not yet reaped still accepts signals, so without the ended()
  // test the kill would seem to succeed.
  if (object->ended() || signal_pidfd(object->pidfd(), SIGKILL) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The system records only a death by SIGKILL, so the caller's code is kept here.
  // GetExitCodeProcess gives it out once the process has really ended, not before.
  object->terminate_code = exit_code;
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code) {
  process_object* object = process_of(process);
  if (!object) return FALSE;
  if (!exit_code || !(object->allows(PROCESS_QUERY_INFORMATION) || object->allows(PROCESS_QUERY_LIMITED_INFORMATION))) {
    SetLastError(exit_code ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->ended()) {
    *exit_code = STILL_ACTIVE;
    return TRUE;
  }
  if (object->terminate_code) {
    *exit_code = *object->terminate_code;
    return TRUE;
  }
  // waitid works for children of this process only; for others it fails and the code is 0. WNOWAIT
  // leaves the child unreaped, so the status can be read again. A child that exits with 3 gives 3,
  // one killed by signal 9 gives 128 + 9 = 137.
  siginfo_t info{};
  if (::waitid(P_PIDFD, static_cast<id_t>(object->pidfd()), &info, WEXITED | WNOWAIT) == 0)
    *exit_code = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status) : 128u + info.si_status;
  else
    *exit_code = 0;
  return TRUE;
}

BOOL K32EnumProcesses(DWORD* process_ids, DWORD cb, DWORD* bytes_returned) {
  if (!process_ids || !bytes_returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (platform::fault::hit("K32EnumProcesses", std::string_view{})) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DIR* proc = ::opendir("/proc");
  if (!proc) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<DWORD> ids;
  while (dirent* entry = ::readdir(proc)) {
    const std::string_view name = entry->d_name;
    // Only names made of digits alone are processes; entries such as "self" and "meminfo" are
    // passed over.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const unsigned long id = std::strtoul(entry->d_name, nullptr, 10);
    if (id <= 0xFFFFFFFFul) ids.push_back(static_cast<DWORD>(id));
  }
  ::closedir(proc);
  std::sort(ids.begin(), ids.end());
  // Only whole ids are written: cb = 10 leaves room for 2 and reports 8 bytes. A short array gets
  // the lowest ids, and one filled to the end may mean that there are more.
  const std::size_t room = cb / sizeof(DWORD);
  const std::size_t count = std::min(room, ids.size());
  std::copy_n(ids.begin(), count, process_ids);
  *bytes_returned = static_cast<DWORD>(count * sizeof(DWORD));
  return TRUE;
}

BOOL K32EnumProcessModules(HANDLE process, HMODULE* modules, DWORD cb, DWORD* bytes_needed) {
  process_object* object = process_of(process);
  if (!object) return FALSE;
  if (!bytes_needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->allows(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ) ||
      platform::fault::hit("K32EnumProcessModules", fault_subject(object->pid()))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (object->executable().empty()) {
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
  }
  *bytes_needed = sizeof(HMODULE);
  // Without an array, or with one too small, the call still succeeds and tells the size needed.
  if (modules && cb >= sizeof(HMODULE)) modules[0] = main_module;
  return TRUE;
}

DWORD K32GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR file_name, DWORD size) {
  process_object* object = process_of(process);
  if (!object) return 0;
  if (module && module != main_module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!file_name || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!object->allows(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ) ||
      platform::fault::hit("K32GetModuleFileNameExW", fault_subject(object->pid()))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  const std::string path = object->executable();
  if (path.empty()) {
    SetLastError(ERROR_PARTIAL_COPY);
    return 0;
  }
  const std::optional<std::wstring> form = platform::to_windows_path(path);
  if (!form) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::wstring& name = *form;
  const std::size_t copied = platform::copy_cut(name, file_name, size);
  if (copied < name.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<DWORD>(copied);
}

DWORD GetCurrentProcessId() { return platform::crash_safe::GetCurrentProcessId(); }

void Sleep(DWORD milliseconds) { platform::crash_safe::Sleep(milliseconds); }
