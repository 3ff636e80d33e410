// Data sizes at the calls: the caller's wchar_t units for texts, raw bytes
// for the rest, and the too-small-buffer answers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/registry.h"
#include "tests/registry/hive_support.h"
#include "tests/support/profile_fixture.h"

namespace {

using hive_sizes = zintra_test::profile_fixture;

// For texts the two forms differ in size: the caller counts wchar_t units of 4 bytes, the hive
// holds two-byte units. L"ok" with its zero is 12 bytes in `bytes` and 6 in `stored_hex`. The
// number and binary cases keep their bytes unchanged.
struct size_case {
  const char* what;
  DWORD type;
  std::string bytes;      // as the caller passes them
  std::string stored_hex; // what the hive holds
};

// `characters` decides whether the terminating zero goes along: for L"ok", 3 takes it and 2 leaves
// it out. It must not exceed the length of the array, zero included.
std::string wide_bytes(const wchar_t* text, std::size_t characters) {
  return std::string(reinterpret_cast<const char*>(text), characters * sizeof(wchar_t));
}

TEST_F(hive_sizes, each_type_round_trips_with_the_callers_byte_count) {
  // Five elements: a, zero, b, zero and the literal's implicit zero, so passing all 5 ends the
  // list with a double zero.
  const wchar_t multi[] = L"a\0b\0";
  const size_case cases[] = {
      {"text with zero", REG_SZ, wide_bytes(L"ok", 3), "6f006b000000"},
      {"text without zero", REG_SZ, wide_bytes(L"ok", 2), "6f006b00"},
      {"empty text with zero", REG_SZ, wide_bytes(L"", 1), "0000"},
      {"no bytes", REG_SZ, "", ""},
      {"above the basic plane", REG_SZ, wide_bytes(L"\U0001F600", 2), "3dd800de0000"},
      {"multi text", REG_MULTI_SZ, wide_bytes(multi, 5), "61000000620000000000"},
      {"dword", REG_DWORD, std::string("\x01\x00\x00\x00", 4), "01000000"},
      {"binary", REG_BINARY, std::string("\xff\x00\x7f", 3), "ff007f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = zintra_test::create_key(L"Software\\sizes");
    ASSERT_EQ(RegSetValueExW(key, L"v", 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                             static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    std::string hive = zintra_test::read_file(path("registry/HKCU.json"));
    EXPECT_EQ(zintra_test::stored_hex(hive, "Software\\sizes", "v"), c.stored_hex);

    // stored_hex gives an empty text for a missing value too, so it is this query that proves the
    // "no bytes" value exists.
    DWORD size = 0, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.bytes.size());
    // Eight spare bytes make `room` larger than the data on entry, so the call has to lower it to
    // the true count. They also give the empty value a real buffer.
    std::string back(size + 8, '\x55');
    DWORD room = static_cast<DWORD>(back.size());
    ASSERT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&back[0]), &room),
              ERROR_SUCCESS);
    EXPECT_EQ(room, c.bytes.size());
    EXPECT_EQ(back.substr(0, room), c.bytes);
    RegCloseKey(key);
  }
}

TEST_F(hive_sizes, a_small_buffer_gets_more_data_and_the_needed_size) {
  HKEY key = zintra_test::create_key(L"Software\\sizes");
  std::string text = wide_bytes(L"abcdef", 7);
  ASSERT_EQ(RegSetValueExW(key, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                           static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
  // The text with its zero needs 7 units, 28 bytes; the first call offers only 24.
  wchar_t buffer[7];
  DWORD size = 6 * sizeof(wchar_t);
  EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7 * sizeof(wchar_t));
  size = 7 * sizeof(wchar_t);
  ASSERT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(buffer), L"abcdef");

  // The name "v" and its zero fit in four units, so ERROR_MORE_DATA can only come from the four
  // data bytes offered.
  wchar_t name[4];
  DWORD name_length = 4;
  size = 4;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &name_length, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 7 * sizeof(wchar_t));
  RegCloseKey(key);
}

// Two whole units and one byte make 9 caller bytes. The units become 61 00 and 62 00 and the odd
// byte stays a single 00, which gives 5 stored bytes.
TEST_F(hive_sizes, an_odd_caller_size_stores_an_odd_byte_count) {
  HKEY key = zintra_test::create_key(L"Software\\sizes");
  std::string text = wide_bytes(L"ab", 3);
  ASSERT_EQ(RegSetValueExW(key, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), 2 * sizeof(wchar_t) + 1),
            ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  std::string hive = zintra_test::read_file(path("registry/HKCU.json"));
  EXPECT_EQ(zintra_test::stored_hex(hive, "Software\\sizes", "v"), "6100620000");
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size % sizeof(wchar_t), 1u);
  RegCloseKey(key);
}

}  // namespace
