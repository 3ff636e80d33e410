#pragma once
// The Windows calls of the crash path in a form that works inside a crashed
// process: from a signal handler, with a possibly broken heap. None of them
// allocates memory or takes a lock; each uses only async-signal-safe system
// calls and buffers of fixed size. They keep the shape of the Windows calls
// but hand out handles of their own (file descriptors, the own process),
// which only platform::crash_safe::CloseHandle closes.
//
// Fault injection: the crash path cannot consult the fault table, so
// prepare_faults() (called while the crash hooks are set up) reads the
// answers for these calls in advance:
//   LoadLibraryW=dbghelp.dll, LoadLibraryW=d3d9.dll, CreateProcessW (subject
//   "-send_dump"), CreateDirectoryW (subject "reports"), CreateFileW (subjects
//   "crash.log" and ".dmp"), CoCreateGuid, and MiniDumpWriteDump, which then
//   does not fail but faults halfway through the dump (a trap instruction), as
//   a writer in a broken process may.

#include "platform/system/guid.h"
#include "platform/system/windows_types.h"

namespace platform::crash_safe {

using FARPROC = void (*)();

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1u;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80u;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10u;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1u;

struct STARTUPINFOW {
  DWORD cb;
  BYTE unused[100];
};
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

void prepare_faults();
// Whether the minidump writer is to fault halfway (see above).
bool writer_fault_armed();
// Whether loading the module `name` (any case) is to fail (see above).
bool load_fault_armed(LPCWSTR name);
// True when `name` is `lower_case_name` in any case (ASCII letters).
bool same_name(LPCWSTR name, const wchar_t* lower_case_name);

// Paths are Windows-form or Linux paths of at most 4095 UTF-8 bytes.
BOOL CreateDirectoryW(LPCWSTR path, void* security);
// Sharing and attributes are not enforced. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD attributes,
                   HANDLE template_file);
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped);
BOOL CloseHandle(HANDLE handle);
// The file descriptor behind a file handle, -1 for another handle.
int file_descriptor(HANDLE file);
BOOL DeleteFileW(LPCWSTR path);
// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL, following links;
// INVALID_FILE_ATTRIBUTES when there is nothing at the path.
DWORD GetFileAttributesW(LPCWSTR path);
// Without MOVEFILE_REPLACE_EXISTING an existing target makes it fail.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);

// The executable's own path in Windows form (module must be null).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// Starts the program of `command_line` (split by the Windows rules) with the
// current environment and folder; only the command line is used. The new
// process runs on its own. TRUE once the program was executed.
BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, void* process_attributes,
                    void* thread_attributes, BOOL inherit_handles, DWORD creation_flags, void* environment,
                    LPCWSTR current_directory, STARTUPINFOW* startup_info, PROCESS_INFORMATION* info);
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
// Ends the whole process at once (the current process only).
BOOL TerminateProcess(HANDLE process, UINT exit_code);

HRESULT CoCreateGuid(GUID* guid);
// INFINITE (0xFFFFFFFF) never returns.
void Sleep(DWORD milliseconds);

// Owner of one handle of this set.
class scoped_handle {
 public:
  explicit scoped_handle(HANDLE handle) : handle_(handle) {}
  scoped_handle(const scoped_handle&) = delete;
  scoped_handle& operator=(const scoped_handle&) = delete;
  ~scoped_handle() { close(); }
  void close() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// UTF-8 of a null-terminated wide text into out (capacity bytes, always
// terminated); the length, or -1 when it does not fit.
int to_utf8(const wchar_t* text, char* out, int capacity);

}  // namespace platform::crash_safe
