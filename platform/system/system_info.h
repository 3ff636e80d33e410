#pragma once
// What the simulated Windows reports about itself. The version calls read
// "system.json" below the profile root:
//   {"version": [major, minor], "build": N, "product_type": 1, "service_pack": 0,
//    "workstation_version": [major, minor]}
// Without it (or for a member it lacks) they report what a program without a
// supported-OS manifest sees on Windows 10: 6.2, workstation, no service pack,
// workstation information 10.0. The volume serial number (of the machine id,
// /etc/machine-id, else the root file system's id), the computer name
// (gethostname), the architecture and CPUID are the machine's own; tests may
// set "volume_serial": N and "architecture": N (a PROCESSOR_ARCHITECTURE_ value).

#include "platform/system/windows_types.h"

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;

// Windows' own size of OSVERSIONINFOEXW (UTF-16 characters); the call accepts
// this or sizeof(OSVERSIONINFOEXW).
constexpr DWORD OSVERSIONINFOEXW_WINDOWS_SIZE = 284;

// FALSE with ERROR_INVALID_PARAMETER for a wrong size. Fault name "GetVersionExW".
BOOL GetVersionExW(OSVERSIONINFOEXW* info);

// Version tests.
constexpr DWORD VER_MINORVERSION = 0x0000001;
constexpr DWORD VER_MAJORVERSION = 0x0000002;
constexpr DWORD VER_BUILDNUMBER = 0x0000004;
constexpr DWORD VER_PLATFORMID = 0x0000008;
constexpr DWORD VER_SERVICEPACKMINOR = 0x0000010;
constexpr DWORD VER_SERVICEPACKMAJOR = 0x0000020;
constexpr DWORD VER_PRODUCT_TYPE = 0x0000080;
constexpr BYTE VER_EQUAL = 1;
constexpr BYTE VER_GREATER = 2;
constexpr BYTE VER_GREATER_EQUAL = 3;
constexpr BYTE VER_LESS = 4;
constexpr BYTE VER_LESS_EQUAL = 5;
constexpr LONG ERROR_OLD_WIN_VERSION = 1150;

std::uint64_t VerSetConditionMask(std::uint64_t condition_mask, DWORD type_mask, BYTE condition);
// TRUE when every field named in type_mask compares as the mask says; FALSE
// with ERROR_OLD_WIN_VERSION when one does not. Fault name "VerifyVersionInfoW".
BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD type_mask, std::uint64_t condition_mask);

// Workstation information, level 100.
struct WKSTA_INFO_100 {
  DWORD wki100_platform_id;
  LPWSTR wki100_computername;
  LPWSTR wki100_langroup;
  DWORD wki100_ver_major;
  DWORD wki100_ver_minor;
};
using NET_API_STATUS = DWORD;
constexpr NET_API_STATUS NERR_Success = 0;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
// Level 100 only; the buffer is freed with NetApiBufferFree. Fault name "NetWkstaGetInfo".
NET_API_STATUS NetWkstaGetInfo(LPWSTR server_name, DWORD level, BYTE** buffer);
NET_API_STATUS NetApiBufferFree(void* buffer);

// Processor information.
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  std::uintptr_t dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
// The machine's own architecture ("system.json" may set "architecture": N).
void GetNativeSystemInfo(SYSTEM_INFO* info);
// What a 32-bit program sees: PROCESSOR_ARCHITECTURE_INTEL on an x64 machine.
void GetSystemInfo(SYSTEM_INFO* info);

// The volume "c:\" (or "C:\") is the root file system; its serial number is a
// stable 32-bit number of this machine. Other roots fail with
// ERROR_PATH_NOT_FOUND. Only the serial number is filled; the other outputs
// may be null. Fault name "GetVolumeInformationA" / "GetVolumeInformationW".
BOOL GetVolumeInformationA(LPCSTR root, char* volume_name, DWORD volume_name_size, DWORD* serial_number,
                           DWORD* max_component_length, DWORD* file_system_flags, char* file_system_name,
                           DWORD file_system_name_size);
BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volume_name, DWORD volume_name_size, DWORD* serial_number,
                           DWORD* max_component_length, DWORD* file_system_flags, LPWSTR file_system_name,
                           DWORD file_system_name_size);

// The host name. On success *size is the length without the NUL; when the
// buffer is too small, FALSE with ERROR_BUFFER_OVERFLOW and *size the length
// needed including the NUL. Fault names "GetComputerNameA" / "GetComputerNameW".
constexpr LONG ERROR_BUFFER_OVERFLOW = 111;
BOOL GetComputerNameA(char* buffer, DWORD* size);
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);

namespace platform {
// The processor's CPUID instruction (the __cpuid intrinsic's shape): EAX, EBX,
// ECX, EDX of leaf `function`; zeros on a processor without CPUID.
void cpuid(int registers[4], int function);
}  // namespace platform
