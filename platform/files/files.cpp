#include "platform/files/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/running_images.h"
#include "platform/files/temp_files.h"  // ERROR_DIRECTORY
#include "platform/system/fault_injection.h"
#include "platform/system/kernel_object.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace {

// A call's path in Linux form: empty for none; nullopt when it has no exact
// Linux form, which fails the call with ERROR_INVALID_NAME.
std::optional<std::string> linux_path(LPCWSTR path) { return path ? platform::from_windows_path(path) : std::string(); }

// An errno without a case, EACCES for one, becomes ERROR_ACCESS_DENIED. Where a call needs another
// code for the same errno it tests for that first, as CreateDirectoryW does with ENOENT.
DWORD error_of(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool ends_with_exe(const std::string& path) {
  // The length test comes first because size() - 4 would wrap around for a shorter path.
  return path.size() >= 4 && platform::lower_case(std::string_view(path).substr(path.size() - 4)) == ".exe";
}

// This is only what open is asked for, and the umask can still narrow it.
mode_t new_file_mode(const std::string& path) { return ends_with_exe(path) ? 0755 : 0644; }

// A copy gets the rights of a new file of the profile, not the source's: a
// program (a source with an execute bit, or an .exe) 0755, any other file at
// most 0644 and never more than the source had. So a setuid or world-writable
// source gives neither to its copy.
mode_t copy_mode(mode_t source, const std::string& to) {
  if ((source & 0111) != 0 || ends_with_exe(to)) return 0755;
  // For example a source of 0666 gives 0644, and one of 0600 stays 0600.
  return source & 0644;
}

// Owns the descriptor and closes it when the object is destroyed. The path is kept for the fault
// hook, which gets it as the subject of writes and flushes.
class file_object : public platform::kernel_object {
 public:
  file_object(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~file_object() override { ::close(fd_); }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// Writes until all n bytes are written or a write fails (errno set, ENOSPC
// for a write that wrote nothing); the number of bytes written.
std::size_t write_all(int fd, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, data + done, n - done);
    // A signal that arrives before any byte is written is no failure, so the same piece is tried
    // again.
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = ENOSPC;
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  return done;
}

// Copies the content of `from` onto `to`, with copy_mode's rights whatever the
// umask; errno on failure.
bool copy_file(const std::string& from, const std::string& to, bool exclusive, bool flush) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(in);
    // close may change errno, so the cause is saved before it and put back here.
    errno = err;
    return false;
  }
  const mode_t mode = copy_mode(st.st_mode, to);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (exclusive ? O_EXCL : 0), mode);
  if (out < 0) {
    int err = errno;
    ::close(in);
    errno = err;
    return false;
  }
  // One 64 KiB buffer for each thread keeps it off the stack and lets copies on different threads
  // run side by side.
  static thread_local char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t r = ::read(in, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) { ok = false; break; }
    if (r == 0) break;
    if (write_all(out, buffer, static_cast<std::size_t>(r)) != static_cast<std::size_t>(r)) { ok = false; break; }
  }
  // The cause of a failed read or write is taken here, before the calls below can change errno. A
  // failure of fsync or close replaces it only while the copy was still good.
  int err = errno;
  // open applies its mode only to a file it creates, and through the umask, so the rights are set
  // again here; this also covers a target that already existed.
  if (ok) ::fchmod(out, mode);
  if (ok && flush && ::fsync(out) != 0) { ok = false; err = errno; }
  ::close(in);
  // close can report a write error that the earlier calls did not, so its result counts too.
  if (::close(out) != 0 && ok) { ok = false; err = errno; }
  // A failed copy leaves no half-written target behind.
  if (!ok) ::unlink(to.c_str());
  errno = err;
  return ok;
}

// Appends one line of source, tab and target; the target is empty when MoveFileExW got no new
// name. The text may stay buffered until fclose, so a failure there counts as much as one of
// fprintf.
bool record_pending_move(const std::string& from, const std::string& to) {
  std::string file = platform::profile_path("pending_file_renames.txt");
  platform::create_folders(platform::profile_root());
  std::FILE* f = platform::open_for_append(file);
  if (!f) return false;
  bool ok = std::fprintf(f, "%s\t%s\n", from.c_str(), to.c_str()) > 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR new_name, DWORD flags) {
  const std::optional<std::string> from_form = linux_path(existing), to_form = linux_path(new_name);
  if (!from_form || !to_form) return fail(ERROR_INVALID_NAME);
  const std::string &from = *from_form, &to = *to_form;
  if (from.empty()) return fail(ERROR_INVALID_PARAMETER);
  if (platform::fault::hit("MoveFileExW", from + "|" + to)) return fail(ERROR_ACCESS_DENIED);
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    return record_pending_move(from, to) ? TRUE : fail(ERROR_ACCESS_DENIED);
  }
  if (to.empty()) return fail(ERROR_INVALID_PARAMETER);
  struct stat st {};
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::lstat(to.c_str(), &st) == 0) return fail(ERROR_ALREADY_EXISTS);
  if (::rename(from.c_str(), to.c_str()) == 0) return TRUE;
  if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED)) return fail(error_of(errno));
  if (!copy_file(from, to, false, (flags & MOVEFILE_WRITE_THROUGH) != 0)) return fail(error_of(errno));
  if (::unlink(from.c_str()) != 0) return fail(error_of(errno));
  return TRUE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists) {
  const std::optional<std::string> from_form = linux_path(existing), to_form = linux_path(new_name);
  if (!from_form || !to_form) return fail(ERROR_INVALID_NAME);
  const std::string &from = *from_form, &to = *to_form;
  if (from.empty() || to.empty()) return fail(ERROR_INVALID_PARAMETER);
  if (platform::fault::hit("CopyFileW", from + "|" + to)) return fail(ERROR_ACCESS_DENIED);
  if (!copy_file(from, to, fail_if_exists != FALSE, false))
    return fail(errno == EEXIST ? ERROR_FILE_EXISTS : error_of(errno));
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES*) {
  const std::optional<std::string> form = linux_path(path);
  if (!form) return fail(ERROR_INVALID_NAME);
  const std::string& p = *form;
  if (p.empty()) return fail(ERROR_PATH_NOT_FOUND);
  if (platform::fault::hit("CreateDirectoryW", p)) return fail(ERROR_ACCESS_DENIED);
  if (::mkdir(p.c_str(), 0755) != 0) return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : error_of(errno));
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  const std::optional<std::string> form = linux_path(path);
  if (!form) return fail(ERROR_INVALID_NAME);
  const std::string& p = *form;
  if (platform::fault::hit("DeleteFileW", p)) return fail(ERROR_ACCESS_DENIED);
  struct stat st {};
  if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (platform::is_running_image(p)) return fail(ERROR_ACCESS_DENIED);
  return ::unlink(p.c_str()) == 0 ? TRUE : fail(error_of(errno));
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  const std::optional<std::string> form = linux_path(path);
  if (!form) return fail(ERROR_INVALID_NAME);
  const std::string& p = *form;
  if (platform::fault::hit("RemoveDirectoryW", p)) return fail(ERROR_ACCESS_DENIED);
  // A link to a folder is removed as the link, as Windows removes a junction.
  struct stat link {}, target {};
  if (::lstat(p.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (::stat(p.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return fail(ERROR_DIRECTORY);
    return ::unlink(p.c_str()) == 0 ? TRUE : fail(error_of(errno));
  }
  return ::rmdir(p.c_str()) == 0 ? TRUE : fail(error_of(errno));
}

DWORD GetFileAttributesW(LPCWSTR path) {
  const std::optional<std::string> form = linux_path(path);
  if (!form) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::string& p = *form;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) {
    SetLastError(error_of(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    const bool folder = ::stat(p.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    return FILE_ATTRIBUTE_REPARSE_POINT | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
  }
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD, HANDLE) {
  const std::optional<std::string> form = linux_path(path);
  if (!form || form->empty()) {
    SetLastError(form ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  const std::string& p = *form;
  if (platform::fault::hit("CreateFileW", p)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  const bool read = (access & GENERIC_READ) != 0, write = (access & GENERIC_WRITE) != 0;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  int fd = ::open(p.c_str(), flags, new_file_mode(p));
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : errno == ENOENT && (flags & O_CREAT) ? ERROR_PATH_NOT_FOUND
                                                                                           : error_of(errno));
    return INVALID_HANDLE_VALUE;
  }
  // Opening a folder for writing fails by itself; for reading it must be refused here.
  struct stat st {};
  if (!write && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return platform::make_handle(std::make_unique<file_object>(fd, p));
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void*) {
  if (written) *written = 0;
  auto* f = platform::object_as<file_object>(file);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (platform::fault::hit("WriteFile", f->path())) return fail(ERROR_WRITE_FAULT);
  // A partial write still reports its count: if the disk fills after 10 of 100 bytes, written is
  // 10 and the call fails with ERROR_DISK_FULL.
  const DWORD done = static_cast<DWORD>(write_all(f->fd(), static_cast<const char*>(buffer), count));
  if (written) *written = done;
  return done == count ? TRUE : fail(error_of(errno));
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void*) {
  if (read) *read = 0;
  auto* f = platform::object_as<file_object>(file);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  ssize_t r;
  // Reads once and repeats only after a signal. Fewer bytes than asked for are a success, and at
  // the end of the file the call returns TRUE with a count of 0.
  do r = ::read(f->fd(), buffer, count);
  while (r < 0 && errno == EINTR);
  if (r < 0) return fail(error_of(errno));
  if (read) *read = static_cast<DWORD>(r);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto* f = platform::object_as<file_object>(file);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (platform::fault::hit("FlushFileBuffers", f->path())) return fail(ERROR_WRITE_FAULT);
  return ::fsync(f->fd()) == 0 ? TRUE : fail(error_of(errno));
}

namespace platform {

std::FILE* open_for_append(const std::string& path) {
  // Without blocking: a FIFO at the name would hold the open until a reader came.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "ab");
  if (!file) ::close(fd);
  return file;
}

}  // namespace platform
