#pragma once
// The registry: HKEY_CURRENT_USER as a hive file below the profile root
// (registry/HKCU.json), one JSON document rewritten whole through a temporary
// file and a rename, under an exclusive flock of registry/HKCU.lock, so that
// two processes never lose each other's writes and a killed writer never
// leaves half a hive (platform/registry/registry_store.h). Every call sees what other
// processes wrote; a hive is parsed again only when its file changed.
//
// Writes are lazy, as the registry's own: the changes made through key
// handles (values set or deleted, keys created or deleted through them) are
// written together, once, when the last open key handle of the process is
// closed (RegCloseKey), or at RegFlushKey; until then this process holds the
// hive's lock. So a step that keeps a key open while it writes others, and
// flushes at its end, rewrites a large hive once. Changes through
// HKEY_CURRENT_USER itself are written, with all that waits, before the call
// returns. A failed write is reported by the call that writes (ERROR_DISK_FULL,
// ERROR_ACCESS_DENIED, ERROR_WRITE_FAULT) and drops the changes it held; a
// failed write of changes whose calls had succeeded is reported once more by
// the next RegFlushKey. A caller that must know its values are on disk, as
// every registry step of the installer, ends with RegFlushKey and checks it.
//
// A damaged hive is set aside as HKCU.json.broken and replaced by a fresh
// one at the first call; a hive whose lock another process holds longer than
// 5 s makes the call fail with ERROR_LOCK_VIOLATION (registry_store.h).
//
// Key and value names compare without case (ASCII and Unicode simple case
// folding) and keep the case they were created with. The default value of a
// key has the name "" (null or empty name at the calls).
//
// Sizes at the calls. Texts (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are stored in
// the hive as UTF-16LE bytes, exactly what Windows stores. At the calls they are
// wchar_t text (4 bytes here), and every data size of a text value is counted in
// the caller's units: sizeof(wchar_t) bytes per character of wchar_t text. Code
// written for Windows, such as `(wcslen(s) + 1) * sizeof(wchar_t)`, therefore
// works unchanged. Conversion happens at the boundary:
// - RegSetValueExW of a text takes cbData / sizeof(wchar_t) characters and stores
//   them as UTF-16LE (the terminating zero only when the caller included it).
//   A cbData that is not a multiple of sizeof(wchar_t) stores one extra byte,
//   so the hive holds an odd byte count, as Windows would.
// - RegQueryValueExW / RegEnumValueW report for a text the size in wchar_t
//   units of what the hive holds (UTF-16 pairs become one character); an odd
//   stored byte count is reported as that size plus 1 (not a multiple of
//   sizeof(wchar_t)), and the odd byte is copied after the characters.
// Other types (REG_BINARY, REG_DWORD, REG_NONE, ...) are raw bytes both ways.
// Name lengths (lpcchName, lpcchValueName and RegQueryInfoKeyW's maxima) are in
// wchar_t characters without the terminating zero, as on Windows.
//
// Every hive has the keys every profile has, Software\Classes and
// Software\Microsoft\Windows\CurrentVersion\Run: a profile root without a
// hive file starts with them, and a hive file without them reads as if it
// held them.
//
// Results are the Windows codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a
// missing key or value, ERROR_MORE_DATA for a data or name buffer that is too
// small (the needed size in *lpcbData), ERROR_NO_MORE_ITEMS past the last
// index of an enumeration, ERROR_INVALID_HANDLE for a closed or unknown key,
// ERROR_KEY_DELETED for a key removed since it was opened, ERROR_ACCESS_DENIED
// for a call that the handle's access rights do not allow (and for
// RegDeleteKeyW of a key with subkeys), ERROR_DISK_FULL, ERROR_ACCESS_DENIED
// or ERROR_WRITE_FAULT when the hive file cannot be written,
// ERROR_LOCK_VIOLATION when another process keeps the hive's lock,
// ERROR_INVALID_PARAMETER for a key deeper than 512 levels.
//
// Fault injection (platform/system/fault_injection.h): each call asks
// platform::fault::hit with its own name first and fails with
// ERROR_ACCESS_DENIED when hit. The subject is the key path below
// HKEY_CURRENT_USER with '\' ("Software\zintra.desktop") for the calls on keys,
// and that path, '\' and the value name ("Software\zintra.desktop\path") for
// RegQueryValueExW, RegSetValueExW, RegDeleteValueW and SHDeleteValueW.
// "HiveWrite" (subject: the hive file's path) fails the write of the hive file
// itself as a full disk would (ERROR_DISK_FULL), whichever call writes.

#include <string>

#include "platform/system/windows_structs.h"
#include "platform/system/windows_types.h"

struct hkey_object;
using HKEY = hkey_object*;
using PHKEY = HKEY*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr REGSAM STANDARD_RIGHTS_WRITE = READ_CONTROL;
constexpr REGSAM STANDARD_RIGHTS_ALL = 0x001F0000;
constexpr REGSAM KEY_READ = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr REGSAM KEY_WRITE = STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// RegCreateKeyExW options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;
constexpr DWORD REG_OPTION_VOLATILE = 0x1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key (lpSubKey null or empty: a new handle to hKey itself).
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Opens the key, creating it and every missing key above it; lpdwDisposition
// (may be null) tells REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. Needs
// KEY_CREATE_SUB_KEY on hKey. The class, options and security are accepted and
// not kept (volatile keys are kept like the others).
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
// Reads a value. lpType, lpData and lpcbData may each be null; with lpData null
// the needed size goes to *lpcbData and the result is ERROR_SUCCESS; with a
// buffer smaller than the data, ERROR_MORE_DATA and the needed size. Needs
// KEY_QUERY_VALUE.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
// Writes (creates or replaces) a value. Needs KEY_SET_VALUE.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
// Removes a value; ERROR_FILE_NOT_FOUND when it is missing. Needs KEY_SET_VALUE.
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// The name of subkey number dwIndex (in the order of creation). *lpcchName is
// the buffer size in characters on entry and the name's length without the
// zero on success; ERROR_MORE_DATA when the name and its zero do not fit.
// The class and the time stay empty. Needs KEY_ENUMERATE_SUB_KEYS.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
// Name, type and data of value number dwIndex (in the order of creation), with
// the name and data rules of RegEnumKeyExW and RegQueryValueExW. Needs
// KEY_QUERY_VALUE.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Counts and maxima of a key: subkeys, longest subkey name, values, longest
// value name (characters), largest data (bytes as at RegQueryValueExW). Any
// pointer may be null; the class is empty, the security descriptor size 0.
// Needs KEY_QUERY_VALUE.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime);
// Removes the key lpSubKey with all its subkeys and values; with lpSubKey null,
// every subkey and value of hKey (the key itself stays).
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// Removes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Closes a handle from RegOpenKeyExW / RegCreateKeyExW, writing the changes
// that wait when it was the last open handle; HKEY_CURRENT_USER
// needs no closing and closing it succeeds.
LSTATUS RegCloseKey(HKEY hKey);
// Writes the changes that wait to be written; fails when that write fails
// or when an earlier write of changes already reported as made was lost.
LSTATUS RegFlushKey(HKEY hKey);

// The shell's registry helpers: remove a key with all its subkeys, and remove
// one value of a key named by its path (lpSubKey null or empty: hKey itself).
LSTATUS SHDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS SHDeleteValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValue);
