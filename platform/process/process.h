#pragma once
// Processes of the simulated Windows: real Linux processes of the user. A
// process handle holds a pidfd, so waiting for and terminating a process that
// is not a child works and never reaches another process that got the same id
// later. The module file name of a process is its executable in Windows form:
// the path it was started with (its argv[0]) while that names the file it runs,
// as Windows' loader keeps a junction on the way, else /proc/PID/exe.
//
// Fault injection: OpenProcess, TerminateProcess, K32EnumProcesses,
// K32EnumProcessModules and K32GetModuleFileNameExW ask
// platform::fault::hit with the subject "<executable in Windows form>|pid=<id>|"
// (K32EnumProcesses with an empty subject), so that a test can fail one
// process by its id ("pid=1234|") or by its executable's path.

#include "platform/process/semaphore.h"  // SYNCHRONIZE, the right to wait, shared by every waitable object
#include "platform/system/kernel_object.h"
#include "platform/system/windows_types.h"

constexpr DWORD PROCESS_TERMINATE = 0x0001u;
constexpr DWORD PROCESS_VM_READ = 0x0010u;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400u;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000u;
constexpr DWORD STILL_ACTIVE = 259;
constexpr LONG ERROR_PARTIAL_COPY = 299;

// The id of the calling process.
DWORD GetCurrentProcessId();
// Suspends the calling thread; INFINITE never returns (signal handlers run).
void Sleep(DWORD milliseconds);

// A handle of process `process_id` with the rights asked for, or null
// (GetLastError: ERROR_INVALID_PARAMETER for no such process or id 0,
// ERROR_ACCESS_DENIED for a process of another user).
HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle, DWORD process_id);
// Kills the process (SIGKILL); needs PROCESS_TERMINATE. A process that has
// already ended gives FALSE with ERROR_ACCESS_DENIED, as on Windows.
BOOL TerminateProcess(HANDLE process, UINT exit_code);
// STILL_ACTIVE while the process runs; afterwards the code given to
// TerminateProcess through this handle, else a child's exit status, else 0.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code);
// The ids of the user-visible processes (numeric entries of /proc, ascending),
// as many as `cb` bytes hold; `bytes_returned` receives the bytes filled.
BOOL K32EnumProcesses(DWORD* process_ids, DWORD cb, DWORD* bytes_returned);
// The process's modules: one, its executable. Needs PROCESS_QUERY_INFORMATION
// and PROCESS_VM_READ.
BOOL K32EnumProcessModules(HANDLE process, HMODULE* modules, DWORD cb, DWORD* bytes_needed);
// The file name of a module of the process (null: its executable), in Windows
// form, NUL-terminated and cut to `size` characters; the characters copied
// without the NUL, 0 on failure.
DWORD K32GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR file_name, DWORD size);
