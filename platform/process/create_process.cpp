#include "platform/process/create_process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/crash/crash_hooks.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace {

constexpr LONG ERROR_DIRECTORY_NAME_INVALID = 267;

// A started child process, known by its pidfd, which turns readable when it
// has ended. The child is reaped when its last handle is closed; a child still
// running then is reaped by a thread of its own, so that it runs on as on
// Windows and leaves no zombie behind.
class child_process {
 public:
  explicit child_process(int pidfd) : pidfd_(pidfd) {}
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  ~child_process() {
    siginfo_t info{};
    // With WNOHANG the call also returns 0 while the child is running; si_pid, zeroed beforehand,
    // then stays 0 and tells the two cases apart.
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) == 0 &&
        info.si_pid != 0) {
      ::close(pidfd_);
      return;
    }
    // The thread outlives this object, so it takes a copy of the descriptor and closes it itself.
    int fd = pidfd_;
    std::thread([fd] {
      platform::crash::prepare_thread();
      siginfo_t last{};
      while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &last, WEXITED) < 0 && errno == EINTR) {
      }
      ::close(fd);
    }).detach();
  }
  int fd() const { return pidfd_; }

 private:
  int pidfd_;
};

// Waits by polling, which does not reap the child, so the process and thread handles can each be
// waited on, also repeatedly and after the end.
class process_object final : public platform::kernel_object {
 public:
  explicit process_object(std::shared_ptr<child_process> child) : child_(std::move(child)) {}
  DWORD wait(DWORD milliseconds) override {
    // Poll takes a negative timeout as endless, so only INFINITE may become -1; larger values than
    // INT_MAX are cut to it.
    int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, INT_MAX));
    pollfd p{child_->fd(), POLLIN, 0};
    for (;;) {
      int r = ::poll(&p, 1, timeout);
      if (r > 0) return WAIT_OBJECT_0;
      if (r == 0) return WAIT_TIMEOUT;
      if (errno != EINTR) return WAIT_FAILED;
    }
  }

 private:
  std::shared_ptr<child_process> child_;
};

// The block is a run of NUL-terminated strings closed by an empty one: "A=1", "B=2", "" gives two
// entries. Without that closing empty string the loop would run past the block.
std::vector<std::string> environment_block(const void* block, bool unicode) {
  std::vector<std::string> out;
  if (unicode) {
    for (auto* p = static_cast<const wchar_t*>(block); *p; p += std::wcslen(p) + 1)
      out.push_back(platform::to_utf8(p));
  } else {
    for (auto* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1) out.emplace_back(p);
  }
  return out;
}

// True only when all bytes arrived. An end of file before that gives false, which start reads as a
// successful exec.
bool read_all(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

struct launch {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> env;  // empty: inherit
  // Decides whether env is used, so a block without entries gives the child an empty environment
  // instead of the inherited one.
  bool own_env = false;
  std::string cwd;               // empty: inherit
  bool detached = false;
  bool inherit_handles = false;
};

// Runs in the started process after fork: nothing but async-signal-safe calls.
[[noreturn]] void exec_child(const launch& l, char* const* argv, char* const* envp, int error_fd) {
  if (l.detached) {
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // If a standard stream was closed, open may have returned 0, 1 or 2 itself; closing it then
      // would take the stream away again.
      if (null > 2) ::close(null);
    }
  }
  // The descriptors are marked and not closed at once, because error_fd must stay usable until the
  // exec has succeeded.
  if (!l.inherit_handles) ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
  if (!l.cwd.empty() && ::chdir(l.cwd.c_str()) != 0) {
    int e = errno;
    (void)!::write(error_fd, &e, sizeof e);
    ::_exit(127);
  }
  // The signal mask survives an exec, so without this the program would start with the signals
  // blocked that the calling thread had blocked.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (l.own_env)
    ::execvpe(l.program.c_str(), argv, envp);
  else
    ::execvp(l.program.c_str(), argv);
  // Reached only when the exec failed, as a successful one does not return. The parent takes the
  // reason from the pipe, not from the exit status.
  int e = errno;
  (void)!::write(error_fd, &e, sizeof e);
  ::_exit(127);
}

// Forks and execs; an exec that fails reports its errno through a pipe that
// a successful exec closes.
bool start(const launch& l, std::shared_ptr<child_process>& child, pid_t& pid_out) {
  // The pointers refer to the strings inside l, which must stay unchanged until the exec; the fork
  // gives the child its own copy of them.
  std::vector<char*> argv, envp;
  for (const auto& a : l.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : l.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int error_pipe[2];
  // O_CLOEXEC makes a successful exec close the child's write end. The parent closes its own copy
  // after the fork, or the read below would never see the end of the pipe.
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) exec_child(l, argv.data(), envp.data(), error_pipe[1]);
  ::close(error_pipe[1]);
  if (pid < 0) {
    ::close(error_pipe[0]);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Not reaped before its pidfd exists, the pid is still the child's.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int exec_error = 0;
  // Blocks until the child has either run the program or reported an errno, so the caller learns
  // of a missing program at once.
  bool exec_failed = read_all(error_pipe[0], &exec_error, sizeof exec_error);
  ::close(error_pipe[0]);
  if (fd < 0 || exec_failed) {
    // Without a pidfd the child could not be waited on through a handle, so it is stopped and the
    // start counts as failed.
    if (fd < 0) ::kill(pid, SIGKILL);
    // No child_process exists on this path, so the child must be reaped here.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (fd >= 0) ::close(fd);
    SetLastError(exec_error == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return false;
  }
  child = std::make_shared<child_process>(fd);
  pid_out = pid;
  return true;
}

// Compares the whole path without regard to case, so folders below the system root do not match.
bool is_system_root(const std::string& path) {
  return platform::lower_case(path) == platform::lower_case(platform::profile_path("drive_c/windows"));
}

}  // namespace

namespace platform {

// Returns at least one word, since the program name is pushed even when the line is empty;
// CreateProcessW relies on this when it takes the first word.
std::vector<std::wstring> split_command_line(std::wstring_view line) {
  std::vector<std::wstring> out;
  std::size_t i = 0, n = line.size();
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };

  // The program name: quotes are taken off, backslashes stay.
  std::wstring program;
  bool quoted = false;
  for (; i < n; ++i) {
    wchar_t c = line[i];
    if (c == L'"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && blank(c)) break;
    program += c;
  }
  out.push_back(program);

  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    std::wstring arg;
    quoted = false;
    while (i < n) {
      wchar_t c = line[i];
      if (c == L'\\') {
        std::size_t count = 0;
        while (i < n && line[i] == L'\\') {
          ++count;
          ++i;
        }
        // The quote decides what the run means. In a\\"b c" two backslashes give one and the quote
        // opens quoting, so the word is a\b c; in a\"b the single one vanishes and the quote is
        // literal.
        if (i < n && line[i] == L'"') {
          arg.append(count / 2, L'\\');
          if (count % 2 == 1) {
            arg += L'"';
            ++i;
          }
        } else {
          arg.append(count, L'\\');
        }
        continue;
      }
      if (c == L'"') {
        // In """" the first quote opens, the next two give one literal quote and the last closes,
        // leaving a single quote character.
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && blank(c)) break;
      arg += c;
      ++i;
    }
    // Pushed even when empty, so that "" on the line stays an argument of its own.
    out.push_back(arg);
  }
  return out;
}

std::optional<std::string> linux_path_of(std::wstring_view windows_path) {
  if (windows_path.size() >= 2 && std::iswalpha(windows_path[0]) && windows_path[1] == L':') {
    std::optional<std::string> form = from_windows_path(windows_path.substr(2));
    if (!form) return std::nullopt;
    std::string& rest = *form;
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    std::string drive = "drive_";
    drive += static_cast<char>(std::towlower(windows_path[0]));
    return profile_path(rest.empty() ? drive : drive + "/" + rest);
  }
  return from_windows_path(windows_path);
}

}  // namespace platform

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inherit_handles, DWORD creation_flags, void* environment, LPCWSTR current_directory,
                    LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
  if (!info || (!application_name && !command_line)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring line = command_line ? command_line : L"";
  if (platform::fault::hit("CreateProcessW", command_line ? line : std::wstring(application_name))) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::wstring> words = platform::split_command_line(line);
  std::wstring program = application_name ? std::wstring(application_name) : words.front();
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }

  // The command line goes to the program as UTF-8: one without an exact
  // form would start another program or pass other paths.
  const std::optional<std::string> program_path = platform::linux_path_of(program);
  if (!program_path || !platform::is_unicode(line)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  launch l;
  l.program = *program_path;
  if (program.find_first_of(L"\\/:") == std::wstring::npos) {
    l.program = platform::to_utf8(program);  // searched in PATH
  } else {
    struct stat st {};
    if (::stat(l.program.c_str(), &st) != 0 && ::stat((l.program + ".exe").c_str(), &st) == 0) l.program += ".exe";
  }
  for (const auto& w : words) l.args.push_back(platform::to_utf8(w));
  if (l.args.empty() || l.args.front().empty()) l.args.front() = l.program;
  l.detached = (creation_flags & DETACHED_PROCESS) != 0;
  l.inherit_handles = inherit_handles != FALSE;
  if (environment) {
    l.own_env = true;
    l.env = environment_block(environment, (creation_flags & CREATE_UNICODE_ENVIRONMENT) != 0);
  }
  if (current_directory && *current_directory) {
    const std::optional<std::string> folder = platform::linux_path_of(current_directory);
    if (!folder) {
      SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
    l.cwd = *folder;
    if (is_system_root(l.cwd)) platform::create_folders(l.cwd);
    struct stat st {};
    if (::stat(l.cwd.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY_NAME_INVALID);
      return FALSE;
    }
  }

  std::shared_ptr<child_process> child;
  pid_t pid = 0;
  if (!start(l, child, pid)) return FALSE;
  info->hProcess = platform::make_handle(std::make_unique<process_object>(child));
  info->hThread = platform::make_handle(std::make_unique<process_object>(child));
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}
