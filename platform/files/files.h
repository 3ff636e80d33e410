#pragma once
// Files and folders: the Windows calls over the Linux file system. Paths are
// accepted in Windows ('\') and Linux ('/') form. Files opened through
// CreateFileW are kernel objects closed by CloseHandle. A file whose name
// ends in ".exe" (any case) is created executable, so that Linux can start it.
//
// Fault names: "MoveFileExW" (subject: "<from>|<to>", '/' form), "CopyFileW"
// (subject "<from>|<to>"), "CreateDirectoryW", "DeleteFileW", "RemoveDirectoryW", "CreateFileW"
// (subject: the path), "WriteFile" and "FlushFileBuffers" (subject: the path
// the file was opened with).

#include <cstdio>
#include <string>

#include "platform/system/windows_types.h"

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr LONG ERROR_NOT_SAME_DEVICE = 17;
constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
constexpr LONG ERROR_FILE_EXISTS = 80;

struct SECURITY_ATTRIBUTES;

// Renames `existing` to `new_name`; with MOVEFILE_REPLACE_EXISTING an existing
// file there is replaced, with MOVEFILE_COPY_ALLOWED a move to another file
// system copies and deletes the source (flushed first with
// MOVEFILE_WRITE_THROUGH). MOVEFILE_DELAY_UNTIL_REBOOT only records the move
// (a null new name: the deletion) in the profile's pending_file_renames.txt,
// one "<existing>\t<new name>" line each, for the next start of the system.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR new_name, DWORD flags);
// Copies a file; the copy of a program (a file with an execute bit, or a copy
// to an .exe) gets 0755, any other file at most 0644 (never more than the
// source), whatever the source's mode. Fails with ERROR_FILE_EXISTS when the
// target exists and fail_if_exists is set.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists);
// One folder; ERROR_ALREADY_EXISTS when it exists, ERROR_PATH_NOT_FOUND when
// its parent is missing.
BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* security);
// A file or a link (never what it points to). The image of a running process
// cannot be deleted (ERROR_ACCESS_DENIED), as on Windows; renaming it works.
BOOL DeleteFileW(LPCWSTR path);
// An empty folder; a link to a folder is removed as the link, not entered.
BOOL RemoveDirectoryW(LPCWSTR path);
// The entry itself, not followed: a symbolic link reports
// FILE_ATTRIBUTE_REPARSE_POINT, with FILE_ATTRIBUTE_DIRECTORY when it points
// to a folder, as on Windows.
DWORD GetFileAttributesW(LPCWSTR path);

// GENERIC_READ and/or GENERIC_WRITE with the five dispositions; sharing and
// attributes are accepted and not enforced. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE template_file);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
BOOL FlushFileBuffers(HANDLE file);

namespace platform {

// std::fopen(path, "ab") for a file of the profile: a new file gets the
// user's rights (0644) whatever the umask. Null when it cannot be opened.
std::FILE* open_for_append(const std::string& path);

}  // namespace platform
