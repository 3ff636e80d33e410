#pragma once
// Starting programs from a Windows command line. The command line is split
// into argv by the Windows rules (quotes, backslashes before quotes); the
// program (the first word, or lpApplicationName) and the working folder are
// Windows-form paths mapped to Linux ones: '\' becomes '/', and a drive path
// "X:\rest" lives in drive_x/rest below the profile root ("C:\WINDOWS", the
// system folder, exists there). The other arguments reach the program as they
// are. A program without a folder is searched in PATH.
//
// The started program is a real process whose handles wait through its
// pidfd. It runs on its own, as on Windows, also after its handles are closed
// and after the starter ends; it is reaped without the caller's help. With
// DETACHED_PROCESS it also starts its own session and gets /dev/null as its
// standard streams.

#include <optional>
#include <string>
#include <vector>

#include "platform/system/kernel_object.h"
#include "platform/system/windows_structs.h"
#include "platform/system/windows_types.h"

constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// FALSE with ERROR_FILE_NOT_FOUND when the program cannot be found or run,
// ERROR_DIRECTORY for a working folder that does not exist. The handles of
// `info` wait until the process has ended; close them with CloseHandle.
// Fault name "CreateProcessW", subject the command line (else the application name).
BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES process_attributes,
                    LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles, DWORD creation_flags,
                    void* environment, LPCWSTR current_directory, LPSTARTUPINFOW startup_info,
                    LPPROCESS_INFORMATION info);

namespace platform {

// The Windows rules for splitting a command line: the program name ends at
// the first blank outside quotes, quotes taken off, backslashes literal; in
// the arguments 2n backslashes before a quote give n and the quote opens or
// closes quoting, 2n+1 give n and a literal quote, "" inside quotes gives a
// literal quote, other backslashes are literal.
std::vector<std::wstring> split_command_line(std::wstring_view command_line);

// A Windows-form path as a Linux path (drive paths below the profile root);
// nullopt when it has no exact Linux form.
std::optional<std::string> linux_path_of(std::wstring_view windows_path);

}  // namespace platform
