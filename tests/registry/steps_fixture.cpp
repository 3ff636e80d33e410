/*
 * Prepares the state that the registry step tests run against and inspects what they leave.
 * Configuration variants are swapped in before a step runs; values are written and keys probed
 * through the registry calls, while stored bytes are read from the hive file.
 */
#include "tests/registry/steps_fixture.h"

#include <memory>

#include "config/config.h"
#include "installer/logic/paths.h"
#include "platform/registry/registry.h"
#include "tests/registry/hive_support.h"

namespace zintra_test {

void steps_fixture::use_config_with(const std::string& from, const std::string& to) {
  // Static, because the configuration gets a pointer into this text and is used after the function
  // has returned.
  static std::string document;
  document = std::string(config::embedded_document());
  auto at = document.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  document.replace(at, from.size(), to);
  config::replace_config(std::make_unique<config::configuration>(true, document.data(), document.size()));
  ASSERT_TRUE(config::get_config()->is_valid());
  // Paths cached under the former configuration would otherwise outlive it.
  installer::logic::reset_path_caches_for_tests();
}

std::string steps_fixture::hex(const std::string& key_path, const std::string& value) const {
  return stored_hex(hive(), key_path, value);
}

// Each UTF-16 unit is written low byte first, so "a" gives "6100" and then "0000" for the zero.
std::string steps_fixture::text_hex(const QString& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    for (unsigned byte : {unsigned(u & 0xFF), unsigned(u >> 8)}) {
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    }
  }
  return out + "0000";
}

bool steps_fixture::key_exists(const wchar_t* path) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void steps_fixture::put_value(const wchar_t* key_path, const wchar_t* name, DWORD type, const std::string& bytes) {
  HKEY key = create_key(key_path);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace zintra_test
