/*
 * Names the running Windows version. get_os_version_name takes the basic numbers from
 * GetVersionExW, lets version_numbers replace or correct them, and maps the result to a name by
 * product type and architecture.
 */
#include <string>

#include "config/system_info.h"
#include "platform/system/system_info.h"

namespace config {
namespace {

struct version {
  DWORD major = 0;
  DWORD minor = 0;
};

// The workstation information's numbers when it answers; on 6.2 without it,
// the minor version becomes 3 when the version test says so.
version version_numbers(const OSVERSIONINFOEXW& info) {
  version v{info.dwMajorVersion, info.dwMinorVersion};
  BYTE* buffer = nullptr;
  if (NetWkstaGetInfo(nullptr, 100, &buffer) == NERR_Success && buffer) {
    const auto* workstation = reinterpret_cast<const WKSTA_INFO_100*>(buffer);
    v.major = workstation->wki100_ver_major;
    v.minor = workstation->wki100_ver_minor;
    // The API allocated the buffer, so it is freed here, after both numbers have been copied out.
    NetApiBufferFree(buffer);
    return v;
  }
  if (buffer) NetApiBufferFree(buffer);
  // GetVersionExW reports 6.2 on Windows 8.1 to a program whose manifest does not declare support
  // for it, so 6.2 alone is ambiguous.
  if (v.major == 6 && v.minor == 2) {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = OSVERSIONINFOEXW_WINDOWS_SIZE;
    wanted.dwMinorVersion = 3;
    const std::uint64_t mask = VerSetConditionMask(0, VER_MINORVERSION, VER_EQUAL);
    // Only the minor version is compared, because both the type mask and the condition mask name
    // just that field.
    if (VerifyVersionInfoW(&wanted, VER_MINORVERSION, mask)) v.minor = 3;
  }
  return v;
}

std::string version_name(version v, bool workstation, WORD architecture) {
  if (v.major == 10) return workstation ? "Windows 10" : "Windows 10 Server";
  if (v.major == 6) {
    switch (v.minor) {
      case 3:
        return workstation ? "Windows 8.1" : "Windows Server 2012 R2";
      case 2:
        return workstation ? "Windows 8" : "Windows Server 2012";
      case 1:
        return workstation ? "Windows 7" : "Windows Server 2008 R2";
      case 0:
        return workstation ? "Windows Vista" : "Windows Server 2008";
      default:
        return {};
    }
  }
  if (v.major == 5) {
    switch (v.minor) {
      case 2:
        // Version 5.2 is shared: a workstation on AMD64 is XP x64, and every other combination
        // counts as Server 2003.
        return workstation && architecture == PROCESSOR_ARCHITECTURE_AMD64 ? "Windows XP x64" : "Windows Server 2003";
      case 1:
        return "Windows XP";
      case 0:
        return "Windows 2000";
      default:
        return {};
    }
  }
  // Majors below 5 give "unknown", while unlisted ones above, such as 7, give an empty name.
  if (v.major < 5) return "unknown";
  return {};
}

}  // namespace

std::string get_os_version_name() {
  OSVERSIONINFOEXW info{};
  // The size must be set before the call, as Windows uses it to tell which structure it received.
  info.dwOSVersionInfoSize = OSVERSIONINFOEXW_WINDOWS_SIZE;
  if (!GetVersionExW(&info)) return "unknown";
  const version v = version_numbers(info);
  SYSTEM_INFO system{};
  // The native call reports the real processor architecture even to a 32-bit process on 64-bit
  // Windows.
  GetNativeSystemInfo(&system);
  std::string name = version_name(v, info.wProductType == VER_NT_WORKSTATION, system.wProcessorArchitecture);
  if (info.wServicePackMajor != 0) name += " Service Pack " + std::to_string(info.wServicePackMajor);
  return name;
}

bool get_workstation_version(int& major, int& minor) {
  BYTE* buffer = nullptr;
  // On failure major and minor keep the caller's values.
  if (NetWkstaGetInfo(nullptr, 100, &buffer) != NERR_Success || !buffer) return false;
  const auto* workstation = reinterpret_cast<const WKSTA_INFO_100*>(buffer);
  major = static_cast<int>(workstation->wki100_ver_major);
  minor = static_cast<int>(workstation->wki100_ver_minor);
  NetApiBufferFree(buffer);
  return true;
}

}  // namespace config
