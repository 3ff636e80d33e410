// System information: OS names, machine id, GUID texts, special folders.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <unistd.h>

#include "config/system_info.h"
#include "platform/shell/special_folders.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "platform/system/system_info.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/case_names.h"
#include "text_forms.h"

namespace {

// Describes a machine in system.json below the test's profile, calls the system queries and checks
// the names, ids and folders they return. Several tests rewrite the file between two calls and
// expect the new answer, so the queries must not keep an earlier one. Named faults make single
// platform calls fail, which shows the fallback of each query. The GUID tests need no profile and
// use plain TEST.
class system_info : public zintra_test::profile_fixture {
 protected:
  void write_system(const std::string& json) { zintra_test::write_file(path("system.json"), json); }
};

struct os_case {
  const char* system_json;  // members of system.json
  const char* name;
};

class os_version_name : public system_info, public ::testing::WithParamInterface<os_case> {};

TEST_P(os_version_name, follows_the_name_table) {
  write_system(std::string("{") + GetParam().system_json + "}");
  EXPECT_EQ(config::get_os_version_name(), GetParam().name) << GetParam().system_json;
}

// The numbers are turned into text, so WS(6, 1) becomes "workstation_version": [6, 1]. SERVER
// starts with a comma and can therefore only follow another member.
#define WS(major, minor) "\"workstation_version\": [" #major ", " #minor "]"
#define SERVER ", \"product_type\": 3"

INSTANTIATE_TEST_SUITE_P(
    table, os_version_name,
    ::testing::Values(
        os_case{"", "Windows 10"},  // the default: 6.2 with workstation information 10.0
        os_case{WS(10, 0), "Windows 10"}, os_case{WS(10, 0) SERVER, "Windows 10 Server"},
        os_case{WS(6, 3), "Windows 8.1"}, os_case{WS(6, 3) SERVER, "Windows Server 2012 R2"},
        os_case{WS(6, 2), "Windows 8"}, os_case{WS(6, 2) SERVER, "Windows Server 2012"},
        os_case{WS(6, 1), "Windows 7"}, os_case{WS(6, 1) SERVER, "Windows Server 2008 R2"},
        os_case{WS(6, 0), "Windows Vista"}, os_case{WS(6, 0) SERVER, "Windows Server 2008"},
        os_case{WS(5, 2) ", \"architecture\": 9", "Windows XP x64"},
        os_case{WS(5, 2) ", \"architecture\": 0", "Windows Server 2003"},
        os_case{WS(5, 2) ", \"architecture\": 9" SERVER, "Windows Server 2003"},
        os_case{WS(5, 1), "Windows XP"}, os_case{WS(5, 1) SERVER, "Windows XP"},
        os_case{WS(5, 0), "Windows 2000"}, os_case{WS(5, 0) SERVER, "Windows 2000"},
        os_case{WS(4, 0), "unknown"}, os_case{WS(3, 51) SERVER, "unknown"},
        os_case{WS(6, 4), ""}, os_case{WS(7, 0), ""}, os_case{WS(9, 0), ""}, os_case{WS(11, 0), ""},
        os_case{WS(5, 3), ""},
        os_case{WS(6, 1) ", \"service_pack\": 1", "Windows 7 Service Pack 1"},
        os_case{WS(6, 4) ", \"service_pack\": 2", " Service Pack 2"}),
    [](const auto& info) { return zintra_test::words_of(info.param.system_json); });

TEST_F(system_info, os_name_without_workstation_information_uses_the_version_test) {
  // The fault is armed without a count and stays on for all three queries, so each name has to
  // come from the "version" member.
  platform::fault::arm("NetWkstaGetInfo");
  write_system("{\"version\": [6, 2]}");
  EXPECT_EQ(config::get_os_version_name(), "Windows 8");
  write_system("{\"version\": [6, 3]}");
  EXPECT_EQ(config::get_os_version_name(), "Windows 8.1");
  write_system("{\"version\": [6, 1], \"service_pack\": 1}");
  EXPECT_EQ(config::get_os_version_name(), "Windows 7 Service Pack 1");
}

TEST_F(system_info, os_name_is_unknown_when_the_version_cannot_be_read) {
  platform::fault::arm("GetVersionExW");
  EXPECT_EQ(config::get_os_version_name(), "unknown");
}

TEST_F(system_info, version_test_compares_major_and_minor_as_one_version) {
  write_system("{\"version\": [10, 0]}");
  OSVERSIONINFOEXW wanted{};
  wanted.dwOSVersionInfoSize = OSVERSIONINFOEXW_WINDOWS_SIZE;
  wanted.dwMajorVersion = 6;
  wanted.dwMinorVersion = 1;
  auto mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  // 10.0 is at least 6.1 although its minor number 0 is below 1. Comparing the two fields
  // separately would wrongly fail here; the minor number counts only when the major numbers are
  // equal, as in the 10.1 check below.
  EXPECT_TRUE(VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask));
  wanted.dwMajorVersion = 10;
  wanted.dwMinorVersion = 1;
  EXPECT_FALSE(VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
}

TEST_F(system_info, machine_id_starts_with_the_folded_volume_serial) {
  write_system("{\"volume_serial\": 65537}");
  const std::string cpu = std::to_string(config::get_cpuid_hash());
  const std::string id = config::get_machine_id();
  // 65537 is 0x00010001. Adding its high half, 1, gives the hash 65538, and the id takes that
  // modulo 65536, which is the leading "2".
  EXPECT_EQ(id, "2" + cpu + config::get_computer_name());
  EXPECT_EQ(config::get_volume_serial_hash(), 65538u);

  write_system("{\"volume_serial\": 4294967295}");
  EXPECT_EQ(config::get_machine_id().substr(0, 5), "65534");  // (0xFFFFFFFF + 0xFFFF) mod 65536
}

TEST_F(system_info, machine_id_starts_with_zero_without_a_volume_serial) {
  platform::fault::arm("GetVolumeInformationA");
  // A missing serial still contributes the digit 0, and the processor hash and computer name
  // follow unchanged.
  EXPECT_EQ(config::get_machine_id(), "0" + std::to_string(config::get_cpuid_hash()) + config::get_computer_name());
}

TEST_F(system_info, machine_id_is_stable_and_names_this_machine) {
  EXPECT_EQ(config::get_machine_id(), config::get_machine_id());
  char host[256] = {};
  // One byte is held back because gethostname need not terminate a name it had to cut; the
  // zero-filled array then ends the text.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(config::get_computer_name(), host);
  int registers[4];
  platform::cpuid(registers, 0);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_GT(registers[0], 0);  // the highest leaf
#endif
  platform::fault::arm("GetComputerNameA");
  EXPECT_EQ(config::get_computer_name(), "");
}

TEST(guid_text, every_group_is_zero_filled_and_upper_case) {
  // The small values expose missing padding: 1 needs eight digits, 0xa and 0xb four, and each byte
  // of the last array two, as in 0xc becoming 0C.
  GUID guid{1, 0xa, 0xb, {0, 1, 0xab, 0xc, 0, 0, 0, 0xf}};
  std::wostringstream stream;
  config::write_guid(stream, guid);
  EXPECT_EQ(stream.str(), L"00000001-000A-000B-0001-AB0C0000000F");
  stream.str(L"");
  // Clearing the text keeps the stream's format flags, so "255" shows that hex was switched off
  // again and "ff" that upper case was.
  stream << 255 << L' ' << std::hex << 255;
  EXPECT_EQ(stream.str(), L"255 ff");  // no upper-case or hex setting left behind
}

TEST(guid_text, new_guids_are_random_version_4) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 100; ++i) {
    const std::wstring text = config::create_guid_string();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_TRUE(config_test::has_form(text, "hhhhhhhh-hhhh-4hhh-hhhh-hhhhhhhhhhhh")) << std::string(text.begin(), text.end());
    // Index 19 is the first digit of the fourth group: 8 + 4 + 4 digits and three dashes come
    // before it.
    EXPECT_NE(std::wstring(L"89AB").find(text[19]), std::wstring::npos);  // the RFC 4122 variant
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST_F(system_info, guid_text_is_empty_when_no_guid_can_be_created) {
  platform::fault::arm("CoCreateGuid", {}, 1);
  // Only the first call fails; the second one returns a full text, so a failure is not remembered.
  EXPECT_EQ(config::create_guid_string(), L"");
  EXPECT_EQ(config::create_guid_string().size(), 36u);
}

TEST_F(system_info, special_folders_lie_below_the_profile_root) {
  const std::pair<int, const char*> folders[] = {
      {CSIDL_APPDATA, "AppData/Roaming"},
      {CSIDL_LOCAL_APPDATA, "AppData/Local"},
      {CSIDL_DESKTOPDIRECTORY, "Desktop"},
      {CSIDL_STARTMENU, "AppData/Roaming/Microsoft/Windows/Start Menu"},
      {CSIDL_PROGRAMS, "AppData/Roaming/Microsoft/Windows/Start Menu/Programs"},
  };
  for (const auto& [csidl, relative] : folders) {
    const std::wstring folder = config::get_special_folder(csidl);
    EXPECT_EQ(folder, platform::to_windows_path(root() + "/" + relative).value()) << csidl;
    EXPECT_TRUE(zintra_test::exists(root() + "/" + relative)) << csidl;
  }
  EXPECT_EQ(config::get_special_folder(0x25), L"");
  platform::fault::arm("SHGetFolderPathW", "26");
  EXPECT_EQ(config::get_special_folder(CSIDL_APPDATA), L"");
  EXPECT_NE(config::get_special_folder(CSIDL_LOCAL_APPDATA), L"");
  platform::fault::clear();
  platform::fault::arm("GetShortPathNameW");
  EXPECT_EQ(config::get_special_folder(CSIDL_APPDATA), L"");
}

TEST_F(system_info, temporary_folder_is_local_temp) {
  // Unlike get_special_folder(), this returns the native path with forward slashes.
  EXPECT_EQ(platform::temp_folder(), root() + "/AppData/Local/Temp");
  EXPECT_TRUE(zintra_test::exists(root() + "/AppData/Local/Temp"));
}

}  // namespace
