// The registry calls on one hive: keys, values, names, deletion, rights,
// fault injection and the file's own form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/fault_injection.h"
#include "tests/registry/hive_support.h"
#include "tests/support/profile_fixture.h"

namespace {

using zintra_test::caller_text;
using zintra_test::create_key;

// Gives the tests two views of one hive: the registry calls, through set_text and get_text, and
// the text of the stored file, through hive(). Changes are made through a handle, and a test that
// inspects the file closes that handle first, since that is when the changes are sure to be
// written. Names, counts and errors are checked through the calls alone.
class hive_calls : public zintra_test::profile_fixture {
 protected:
  std::string hive() const { return zintra_test::read_file(path("registry/HKCU.json")); }

  static LONG set_text(HKEY key, const wchar_t* name, const std::wstring& text) {
    // The size passed on is in bytes and covers the terminating zero that caller_text adds, as the
    // stored forms checked below show.
    std::string bytes = caller_text(text);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  }
  // Any failure, not just a missing value, gives the text "<missing>", so a test comparing against
  // that text cannot tell the errors apart.
  static std::wstring get_text(HKEY key, const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
      return L"<missing>";
    // The returned size counts the stored terminator too. Going through c_str() cuts the text at
    // the first zero, so "two", read as four characters, compares equal to a three-character
    // literal.
    return std::wstring(buffer, size / sizeof(wchar_t)).c_str();
  }
};

TEST_F(hive_calls, text_is_stored_as_utf16le_hex_with_the_writers_terminator) {
  HKEY key = create_key(L"Software\\zintra.desktop");
  ASSERT_EQ(set_text(key, L"path", L"C:\\Zi\u00e9"), ERROR_SUCCESS);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(key, L"NoModify", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
            ERROR_SUCCESS);
  // The array has a terminator, but only its first two characters are passed on. The stored value
  // must then have none either: nothing is added on the writer's behalf.
  const wchar_t no_zero[] = L"ab";
  ASSERT_EQ(RegSetValueExW(key, L"bare", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(no_zero),
                           2 * sizeof(wchar_t)),
            ERROR_SUCCESS);
  // The checks below read the file, so the handle is closed first to have its changes written.
  RegCloseKey(key);

  std::string text = hive();
  EXPECT_EQ(zintra_test::stored_type(text, "Software\\zintra.desktop", "path"), "REG_SZ");
  // Two bytes for each character, low byte first: 4300 is C, 3a00 the colon, 5c00 the backslash,
  // 5a00 Z, 6900 i, e900 the accented e, and 0000 the terminator.
  EXPECT_EQ(zintra_test::stored_hex(text, "Software\\zintra.desktop", "path"), "43003a005c005a006900e9000000");
  EXPECT_EQ(zintra_test::stored_type(text, "Software\\zintra.desktop", "NoModify"), "REG_DWORD");
  // The number 1 as four bytes, lowest first.
  EXPECT_EQ(zintra_test::stored_hex(text, "Software\\zintra.desktop", "NoModify"), "01000000");
  EXPECT_EQ(zintra_test::stored_type(text, "Software\\zintra.desktop", "bare"), "REG_EXPAND_SZ");
  EXPECT_EQ(zintra_test::stored_hex(text, "Software\\zintra.desktop", "bare"), "61006200");
}

TEST_F(hive_calls, a_hand_written_hive_is_read) {
  // The key Software has no "values" member here, and the file is still accepted.
  zintra_test::write_file(path("registry/HKCU.json"),
                          R"({ "keys": { "Software": { "keys": { "zintra.desktop": {
                               "values": { "path": { "type": "REG_SZ", "data": "7800790000" } },
                               "keys": {} } } } } })");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\zintra.desktop", 0, KEY_READ, &key), ERROR_SUCCESS);
  wchar_t buffer[8] = {};
  // The size goes in as the room in bytes and comes back as the length of the data, so it has to
  // be set before each query.
  DWORD size = sizeof buffer, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Five stored bytes: two characters and one odd byte.
  EXPECT_EQ(size, 2 * sizeof(wchar_t) + 1);
  // Only the two whole characters are compared; the odd byte after them belongs to no character.
  EXPECT_EQ(std::wstring(buffer, 2), L"xy");
  RegCloseKey(key);
}

TEST_F(hive_calls, names_compare_without_case_and_keep_their_case) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Vendor\\Zintra.Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(set_text(key, L"Path", L"one"), ERROR_SUCCESS);
  RegCloseKey(key);

  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"VENDOR\\zintra.desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // This overwrites the value written as "Path" instead of adding a second one. The enumeration
  // below shows a single entry that still has its first spelling.
  ASSERT_EQ(set_text(key, L"PATH", L"two"), ERROR_SUCCESS);
  EXPECT_EQ(get_text(key, L"path"), L"two");
  wchar_t name[64];
  DWORD length = 64;
  ASSERT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Path");
  // Index 1 is already past the end, which proves that the two writes made one value.
  EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);

  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"vendor", 0, KEY_READ, &software), ERROR_SUCCESS);
  // The previous enumeration replaced the length with that of the name it returned, so the room
  // has to be stated again.
  length = 64;
  ASSERT_EQ(RegEnumKeyExW(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Zintra.Desktop");
  // The length comes back without the terminator, though the room passed in must include it: 14
  // characters need a buffer of 15.
  EXPECT_EQ(length, 14u);
  length = 14;  // no room for the zero
  EXPECT_EQ(RegEnumKeyExW(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(RegEnumKeyExW(software, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(software);
}

TEST_F(hive_calls, a_fresh_profile_has_the_keys_programs_open_without_creating) {
  for (const wchar_t* path : {L"Software", L"Software\\Classes", L"Software\\Microsoft\\Windows\\CurrentVersion",
                              L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"}) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
}

TEST_F(hive_calls, missing_keys_and_values_report_file_not_found) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // A failed open leaves no handle behind that a caller could close or use by mistake.
  EXPECT_EQ(key, nullptr);
  key = create_key(L"Software\\here");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, L"absent"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\absent"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // A closed handle is recognised as such: the second close reports an error.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(hive_calls, query_info_counts_and_maxima) {
  HKEY key = create_key(L"Software\\info");
  // The handles of the subkeys are closed at once; the keys themselves stay and are counted.
  RegCloseKey(create_key(L"Software\\info\\a"));
  RegCloseKey(create_key(L"Software\\info\\longer"));
  set_text(key, L"v", L"12345");
  set_text(key, L"value", L"1");
  DWORD keys = 0, max_key = 0, values = 0, max_name = 0, max_data = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, &max_key, nullptr, &values, &max_name, &max_data,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(keys, 2u);
  // Name lengths leave out the terminator: "longer" gives 6, and "value" below gives 5.
  EXPECT_EQ(max_key, 6u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_name, 5u);
  // Data counts the terminator and is measured in the caller's characters, not in the two-byte
  // form of the file: "12345" and its zero make six.
  EXPECT_EQ(max_data, 6 * sizeof(wchar_t));
  RegCloseKey(key);
}

TEST_F(hive_calls, deleting_keys) {
  // The handle is for the leaf, not for the key "tree", and is kept open on purpose to outlive the
  // deletion below.
  HKEY tree = create_key(L"Software\\tree\\leaf");
  set_text(tree, L"x", L"y");
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\tree"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\tree\\LEAF"), ERROR_SUCCESS);
  // The handle outlives its key.
  EXPECT_EQ(set_text(tree, L"x", L"z"), ERROR_KEY_DELETED);
  RegCloseKey(tree);

  RegCloseKey(create_key(L"Software\\tree\\a\\b"));
  // Unlike RegDeleteKeyW above, this call removes a key together with everything below it.
  EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\tree"), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\tree", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

  HKEY run = create_key(L"Software\\Run");
  set_text(run, L"one", L"1");
  set_text(run, L"two", L"2");
  EXPECT_EQ(SHDeleteValueW(HKEY_CURRENT_USER, L"Software\\Run", L"ONE"), ERROR_SUCCESS);
  EXPECT_EQ(get_text(run, L"one"), L"<missing>");
  EXPECT_EQ(get_text(run, L"two"), L"2");
  RegCloseKey(run);

  HKEY emptied = create_key(L"Software\\emptied\\sub");
  RegCloseKey(emptied);
  HKEY parent = create_key(L"Software\\emptied");
  set_text(parent, L"v", L"1");
  // With no subkey named, the contents go but the key itself stays, so the same handle can still
  // be queried.
  EXPECT_EQ(RegDeleteTreeW(parent, nullptr), ERROR_SUCCESS);
  // Both start at a value other than zero, so the check also fails if the call leaves them
  // unwritten.
  DWORD keys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyW(parent, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(keys + values, 0u);
  RegCloseKey(parent);
}

TEST_F(hive_calls, access_rights_of_a_handle_are_kept) {
  RegCloseKey(create_key(L"Software\\Run"));
  HKEY run = nullptr;
  // These rights cover reading and writing values, but neither creating nor listing subkeys, which
  // the next two refusals rely on.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Run", 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &run),
            ERROR_SUCCESS);
  EXPECT_EQ(set_text(run, L"a", L"b"), ERROR_SUCCESS);
  HKEY sub = nullptr;
  // The rights of the parent handle decide, whatever access is asked for on the new key.
  EXPECT_EQ(RegCreateKeyExW(run, L"sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  wchar_t name[16];
  DWORD length = 16;
  EXPECT_EQ(RegEnumKeyExW(run, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(run);

  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Run", 0, KEY_READ, &reader), ERROR_SUCCESS);
  EXPECT_EQ(set_text(reader, L"a", L"c"), ERROR_ACCESS_DENIED);
  // The refused write has changed nothing: the text is still the one written through the first
  // handle.
  EXPECT_EQ(get_text(reader, L"a"), L"b");
  RegCloseKey(reader);
}

TEST_F(hive_calls, fault_injection_fails_the_named_call_for_the_subject) {
  // The subject is matched without regard to case and need not be the whole path: this one fails
  // the creation of "software\\zintra.desktop" below, while "Software\\Other" passes and does not
  // use up the count.
  platform::fault::arm("RegCreateKeyExW", "Software\\Zintra", 1);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, L"software\\zintra.desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(key, nullptr);
  key = create_key(L"Software\\zintra.desktop");  // the count was one

  // For a value, the subject is the end of the key path followed by the value name, so "referer"
  // in the same key is still written.
  platform::fault::arm("RegSetValueExW", "zintra.desktop\\path");
  EXPECT_NE(set_text(key, L"path", L"x"), ERROR_SUCCESS);
  EXPECT_EQ(set_text(key, L"referer", L"x"), ERROR_SUCCESS);
  platform::fault::arm("RegOpenKeyExW", "Software");
  HKEY opened = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &opened), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
