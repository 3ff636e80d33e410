#include "platform/system/system_info.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <new>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <rapidjson/document.h>

#include "platform/system/fault_injection.h"
#include "platform/system/own_file_read.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace {

// What system.json says, with the defaults of a manifest-less program on Windows 10.
struct reported_system {
  DWORD major = 6;
  DWORD minor = 2;
  DWORD build = 9200;
  BYTE product_type = VER_NT_WORKSTATION;
  WORD service_pack = 0;
  // Kept apart from major and minor because NetWkstaGetInfo reports its own version: by default it
  // says 10.0 while GetVersionExW says 6.2.
  DWORD workstation_major = 10;
  DWORD workstation_minor = 0;
  // The flag tells a missing key from a stored value, so that 0 can be given on purpose; without
  // it the machine's own value is used. The volume serial works the same way.
  bool has_architecture = false;
  WORD architecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
  bool has_volume_serial = false;
  DWORD volume_serial = 0;
};

// Takes a two-number array such as [10, 0]. Both elements are checked before either output is
// written, so a malformed pair leaves both defaults standing and never mixes one new number with
// one old.
bool read_pair(const rapidjson::Value& root, const char* name, DWORD& first, DWORD& second) {
  const auto it = root.FindMember(name);
  if (it == root.MemberEnd() || !it->value.IsArray() || it->value.Size() != 2 || !it->value[0].IsUint() ||
      !it->value[1].IsUint())
    return false;
  first = it->value[0].GetUint();
  second = it->value[1].GetUint();
  return true;
}

// Leaves the output untouched unless the member is an unsigned number that fits 32 bits; callers
// rely on this to keep their defaults.
bool read_uint(const rapidjson::Value& root, const char* name, DWORD& out) {
  const auto it = root.FindMember(name);
  if (it == root.MemberEnd() || !it->value.IsUint()) return false;
  out = it->value.GetUint();
  return true;
}

reported_system read_reported_system() {
  reported_system system;
  std::string text;
  if (platform::read_own_file(platform::profile_path("system.json"), platform::system_file_limit, text) !=
      platform::own_file_read::ok)
    return system;
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) return system;
  DWORD number = 0;
  read_pair(document, "version", system.major, system.minor);
  read_uint(document, "build", system.build);
  if (read_uint(document, "product_type", number)) system.product_type = static_cast<BYTE>(number);
  if (read_uint(document, "service_pack", number)) system.service_pack = static_cast<WORD>(number);
  read_pair(document, "workstation_version", system.workstation_major, system.workstation_minor);
  if (read_uint(document, "architecture", number)) {
    system.has_architecture = true;
    system.architecture = static_cast<WORD>(number);
  }
  if (read_uint(document, "volume_serial", number)) {
    system.has_volume_serial = true;
    system.volume_serial = number;
  }
  return system;
}

WORD machine_architecture() {
  struct utsname name {};
  if (::uname(&name) != 0) return PROCESSOR_ARCHITECTURE_UNKNOWN;
  const std::string machine = name.machine;
  if (machine == "x86_64") return PROCESSOR_ARCHITECTURE_AMD64;
  if (machine == "aarch64" || machine == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
  // Must come after the test for "arm64", which has the same prefix. Names such as "armv7l" end up
  // here.
  if (machine.rfind("arm", 0) == 0) return PROCESSOR_ARCHITECTURE_ARM;
  // Matches "i386" up to "i686": the second character may be anything, the last two must be "86".
  if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0) return PROCESSOR_ARCHITECTURE_INTEL;
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

void fill_system_info(SYSTEM_INFO* info, WORD architecture) {
  // Fields not set below, such as the address range, stay zero.
  std::memset(info, 0, sizeof *info);
  info->wProcessorArchitecture = architecture;
  info->dwPageSize = static_cast<DWORD>(::sysconf(_SC_PAGESIZE));
  info->dwAllocationGranularity = 65536;
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; at least one processor is reported then, which also keeps the
  // mask below from being empty.
  info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
  // One bit per processor: 8 processors give (1 << 8) - 1 = 0xFF. A shift by the full width of the
  // type is undefined, so from that count on all bits are set directly.
  info->dwActiveProcessorMask = info->dwNumberOfProcessors >= sizeof(std::uintptr_t) * 8
                                    ? ~std::uintptr_t{0}
                                    : (std::uintptr_t{1} << info->dwNumberOfProcessors) - 1;
}

// The machine id (/etc/machine-id, 32 hex digits) cut to 32 bits; else the
// root file system's id.
DWORD machine_serial_number() {
  std::ifstream file("/etc/machine-id");
  std::string id;
  if (file >> id && id.size() >= 8) {
    // Eight hex digits fill exactly 32 bits: an id that begins "4f2a9c01" gives 0x4F2A9C01.
    const std::string head = id.substr(0, 8);
    char* end = nullptr;
    const unsigned long value = std::strtoul(head.c_str(), &end, 16);
    // strtoul stops at the first character that is not a hex digit. The value counts only if all
    // eight were used; otherwise the file system's id takes over.
    if (end == head.c_str() + head.size()) return static_cast<DWORD>(value);
  }
  struct statvfs info {};
  // XOR folds the upper half of the id into the lower, so both halves affect the 32-bit result.
  if (::statvfs("/", &info) == 0) return static_cast<DWORD>(info.f_fsid ^ (info.f_fsid >> 32));
  return 0;
}

// Takes the drive letter in either case and either slash, but the separator is required: "C:"
// alone is not a root.
bool is_system_root(const std::string& root) {
  const std::string lower = platform::lower_case(root);
  return lower == "c:\\" || lower == "c:/";
}

std::string host_name() {
  // The extra byte and the shortened length leave a final zero in place even if gethostname cuts
  // the name without terminating it.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

// Shared by the narrow and wide calls; sizes count characters, not bytes. On input *size is the
// buffer's capacity, and the name needs one more than its length: "host" with a size of 4 fails
// and sets *size to 5. On success *size becomes 4, without the terminator. A null buffer therefore
// serves to ask for the needed size.
template <class Char>
BOOL copy_computer_name(const std::basic_string<Char>& name, Char* buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!buffer || *size <= name.size()) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = Char{};
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

// Bit position of a version field's three condition bits in a condition mask.
int condition_shift(DWORD type) {
  for (int bit = 0; bit < 8; ++bit)
    if (type == (DWORD{1} << bit)) return bit * 3;
  // Reached when type is not exactly one of the eight low bits, for instance when two are
  // combined.
  return -1;
}

// Extracts one field's condition: for bit 5 the shift is 15, so bits 15 to 17 are returned. The
// result is 0 when the field has no condition set, and compare never matches on 0.
BYTE condition_of(std::uint64_t mask, DWORD type) {
  const int shift = condition_shift(type);
  return shift < 0 ? 0 : static_cast<BYTE>((mask >> shift) & 0x7);
}

// The wide signed type holds every DWORD value as well as the -1, 0 or 1 that VerifyVersionInfoW
// passes as an order.
bool compare(long long actual, long long wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL:
      return actual == wanted;
    case VER_GREATER:
      return actual > wanted;
    case VER_GREATER_EQUAL:
      return actual >= wanted;
    case VER_LESS:
      return actual < wanted;
    case VER_LESS_EQUAL:
      return actual <= wanted;
    default:
      return false;
  }
}

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
  // The caller must set the size before the call. Two values are accepted, the constant for the
  // Windows layout and the size of the structure as compiled here.
  if (!info || (info->dwOSVersionInfoSize != OSVERSIONINFOEXW_WINDOWS_SIZE &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (platform::fault::hit("GetVersionExW")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const reported_system system = read_reported_system();
  // Saved because the memset clears the caller's size field, which is put back right after.
  const DWORD size = info->dwOSVersionInfoSize;
  std::memset(info, 0, sizeof *info);
  info->dwOSVersionInfoSize = size;
  info->dwMajorVersion = system.major;
  info->dwMinorVersion = system.minor;
  info->dwBuildNumber = system.build;
  info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
  info->wServicePackMajor = system.service_pack;
  info->wProductType = system.product_type;
  // Without a service pack the text stays empty from the memset; with service pack 1 it reads
  // "Service Pack 1".
  if (system.service_pack != 0) {
    const std::wstring text = L"Service Pack " + std::to_wstring(system.service_pack);
    std::wcsncpy(info->szCSDVersion, text.c_str(), 127);
  }
  return TRUE;
}

// Stores the condition in the three bits of each field named in type_mask and returns the new
// mask; callers chain calls to build up several fields. From mask 0, type_mask 0x3 with condition
// 3 gives 3 | (3 << 3) = 0x1B. Old bits of a field are cleared first, so a later call for the same
// field replaces its condition.
std::uint64_t VerSetConditionMask(std::uint64_t condition_mask, DWORD type_mask, BYTE condition) {
  for (int bit = 0; bit < 8; ++bit) {
    const DWORD type = DWORD{1} << bit;
    if (!(type_mask & type)) continue;
    const int shift = condition_shift(type);
    condition_mask = (condition_mask & ~(std::uint64_t{0x7} << shift)) | (std::uint64_t{condition & 0x7u} << shift);
  }
  return condition_mask;
}

BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD type_mask, std::uint64_t condition_mask) {
  // An empty type or condition mask asks for nothing that could be compared, so it is an invalid
  // parameter and not a mismatch.
  if (!info || type_mask == 0 || condition_mask == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (platform::fault::hit("VerifyVersionInfoW")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const reported_system system = read_reported_system();
  bool matches = true;
  // Major, minor and the service-pack numbers compare as one version, in that
  // order, with the condition of the first field asked for.
  static constexpr DWORD version_fields[] = {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR,
                                             VER_SERVICEPACKMINOR};
  // The reported service pack has no minor number, so 0 stands in its place. Both arrays must keep
  // the order of version_fields, since one index runs through all three.
  const long long actual[] = {system.major, system.minor, system.service_pack, 0};
  const long long wanted[] = {info->dwMajorVersion, info->dwMinorVersion, info->wServicePackMajor,
                              info->wServicePackMinor};
  BYTE version_condition = 0;
  int order = 0;
  // The first field that differs settles the order and later ones cannot change it. For a system
  // 10.0 against a wanted 6.1, the major number gives 1, and the smaller minor number no longer
  // matters. Fields outside type_mask are passed over.
  for (int i = 0; i < 4; ++i) {
    if (!(type_mask & version_fields[i])) continue;
    if (version_condition == 0) version_condition = condition_of(condition_mask, version_fields[i]);
    if (order == 0 && actual[i] != wanted[i]) order = actual[i] < wanted[i] ? -1 : 1;
  }
  // Comparing the order with 0 applies the condition to the version as a whole: order 1 satisfies
  // VER_GREATER_EQUAL and fails VER_EQUAL. The fields that follow are each compared alone, and all
  // must match.
  if (version_condition != 0) matches = compare(order, 0, version_condition);
  if (type_mask & VER_BUILDNUMBER)
    matches = matches && compare(system.build, info->dwBuildNumber, condition_of(condition_mask, VER_BUILDNUMBER));
  if (type_mask & VER_PLATFORMID)
    matches = matches && compare(2, info->dwPlatformId, condition_of(condition_mask, VER_PLATFORMID));
  if (type_mask & VER_PRODUCT_TYPE)
    matches = matches && compare(system.product_type, info->wProductType, condition_of(condition_mask, VER_PRODUCT_TYPE));
  if (!matches) {
    // This code lets a caller tell a version that does not match from a call that failed.
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

// The outcome is the return value, and the last error is not set here. The server name is ignored,
// and the caller's pointer is cleared before the level is checked, so a later failure leaves it
// null. A returned block belongs to the caller, who frees it with NetApiBufferFree.
NET_API_STATUS NetWkstaGetInfo(LPWSTR, DWORD level, BYTE** buffer) {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  *buffer = nullptr;
  if (level != 100) return ERROR_INVALID_LEVEL;
  if (platform::fault::hit("NetWkstaGetInfo")) return ERROR_ACCESS_DENIED;
  const reported_system system = read_reported_system();
  const std::wstring computer = platform::from_utf8(host_name());
  const std::wstring group = L"WORKGROUP";
  // Structure and both texts share one allocation, so a single free releases everything. A
  // computer named "PC" needs 2 + 1 + 9 + 1 = 13 characters.
  const std::size_t text_chars = computer.size() + 1 + group.size() + 1;
  void* block = std::malloc(sizeof(WKSTA_INFO_100) + text_chars * sizeof(wchar_t));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  auto* info = static_cast<WKSTA_INFO_100*>(block);
  // The texts begin right behind the structure; the pointers stored in it point into the same
  // block and end with it.
  auto* texts = reinterpret_cast<wchar_t*>(info + 1);
  std::wmemcpy(texts, computer.c_str(), computer.size() + 1);
  std::wmemcpy(texts + computer.size() + 1, group.c_str(), group.size() + 1);
  info->wki100_platform_id = 500;  // PLATFORM_ID_NT
  info->wki100_computername = texts;
  info->wki100_langroup = texts + computer.size() + 1;
  info->wki100_ver_major = system.workstation_major;
  info->wki100_ver_minor = system.workstation_minor;
  *buffer = static_cast<BYTE*>(block);
  return NERR_Success;
}

NET_API_STATUS NetApiBufferFree(void* buffer) {
  // Must match the malloc in NetWkstaGetInfo; a null pointer is accepted and does nothing.
  std::free(buffer);
  return NERR_Success;
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  const reported_system system = read_reported_system();
  // An architecture given in system.json wins over the one uname reports, even if it is the value
  // for unknown.
  fill_system_info(info, system.has_architecture ? system.architecture : machine_architecture());
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  GetNativeSystemInfo(info);
  // Gives the view of a 32-bit program on a 64-bit x86 system. Other architectures and the
  // remaining fields pass through as GetNativeSystemInfo filled them.
  if (info->wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
}

BOOL GetVolumeInformationA(LPCSTR root, char* volume_name, DWORD volume_name_size, DWORD* serial_number,
                           DWORD* max_component_length, DWORD* file_system_flags, char* file_system_name,
                           DWORD file_system_name_size) {
  // A null root becomes an empty text, which is_system_root refuses, so the call ends with
  // ERROR_PATH_NOT_FOUND.
  const std::string root_text = root ? root : "";
  if (platform::fault::hit("GetVolumeInformationA", root_text)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!is_system_root(root_text)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const reported_system system = read_reported_system();
  // The outputs are optional, each written only when its pointer is given. The machine's serial
  // number is worked out only if system.json has none.
  if (serial_number) *serial_number = system.has_volume_serial ? system.volume_serial : machine_serial_number();
  if (volume_name && volume_name_size) volume_name[0] = '\0';
  if (max_component_length) *max_component_length = 255;
  if (file_system_flags) *file_system_flags = 0;
  // "NTFS" and its terminator take five characters; a smaller buffer is left untouched and the
  // call still succeeds.
  if (file_system_name && file_system_name_size > 4) std::strcpy(file_system_name, "NTFS");
  return TRUE;
}

BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volume_name, DWORD volume_name_size, DWORD* serial_number,
                           DWORD* max_component_length, DWORD* file_system_flags, LPWSTR file_system_name,
                           DWORD file_system_name_size) {
  const std::wstring root_text = root ? root : L"";
  if (platform::fault::hit("GetVolumeInformationW", root_text)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Converted so that the wide call applies the same root test as the narrow one.
  const std::string narrow = platform::to_utf8(root_text);
  if (!is_system_root(narrow)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const reported_system system = read_reported_system();
  if (serial_number) *serial_number = system.has_volume_serial ? system.volume_serial : machine_serial_number();
  if (volume_name && volume_name_size) volume_name[0] = L'\0';
  if (max_component_length) *max_component_length = 255;
  if (file_system_flags) *file_system_flags = 0;
  if (file_system_name && file_system_name_size > 4) std::wcscpy(file_system_name, L"NTFS");
  return TRUE;
}

BOOL GetComputerNameA(char* buffer, DWORD* size) {
  // Asked before the arguments are looked at, so an injected failure leaves buffer and size
  // unchanged.
  if (platform::fault::hit("GetComputerNameA")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return copy_computer_name(host_name(), buffer, size);
}

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
  if (platform::fault::hit("GetComputerNameW")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The name is widened first, so the size check and the reported length count wide characters,
  // not UTF-8 bytes.
  return copy_computer_name(platform::from_utf8(host_name()), buffer, size);
}

namespace platform {

void cpuid(int registers[4], int function) {
  // On processors other than x86 these zeros are the result, so callers see no features and need
  // no platform test of their own.
  registers[0] = registers[1] = registers[2] = registers[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // The subleaf is fixed at 0, because leaves that have subleaves read it from ecx and would
  // otherwise depend on what that register held.
  __cpuid_count(static_cast<unsigned int>(function), 0, eax, ebx, ecx, edx);
  registers[0] = static_cast<int>(eax);
  registers[1] = static_cast<int>(ebx);
  registers[2] = static_cast<int>(ecx);
  registers[3] = static_cast<int>(edx);
#else
  (void)function;
#endif
}

}  // namespace platform
