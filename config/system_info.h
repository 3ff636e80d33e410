#pragma once
// System information the installer reports: special folders, GUID texts, the
// OS name and a machine id. Every function is safe to call from several
// threads at once.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/guid.h"

namespace config {

// The pieces a line reader with `separator` as terminator yields: "a..b" gives
// "a", "", "b"; a trailing separator adds no empty piece; "" gives none.
std::vector<std::string> split_string(const std::string& text, char separator);

// The special folder `csidl` (26 roaming, 28 local application data) in short
// form, without a trailing separator; empty on failure.
std::wstring get_special_folder(int csidl);

// A new GUID as 36 upper-case hexadecimal characters in groups 8-4-4-4-12,
// without braces; empty when no GUID can be created.
std::wstring create_guid_string();
// Writes `guid` in the form above; the stream keeps no upper-case setting.
void write_guid(std::wostream& stream, const GUID& guid);

// "Windows 10", "Windows 7 Service Pack 1", "unknown", ...; empty for versions
// without a name.
std::string get_os_version_name();

// The volume serial hash (16 bits, decimal), the CPUID hash (decimal) and the
// computer name, concatenated.
std::string get_machine_id();
// The serial number of "c:\" plus its upper 16 bits (not yet cut to 16 bits).
std::uint32_t get_volume_serial_hash();
// The sum of CPUID leaf 0's registers and their upper halves, modulo 65536.
std::uint16_t get_cpuid_hash();
// The computer name, empty when it cannot be read.
std::string get_computer_name();
// The workstation information's version; false when it cannot be read.
bool get_workstation_version(int& major, int& minor);
// The configuration's `dev_id_win`, empty when that cell holds no text.
std::string_view get_dev_id();

}  // namespace config
