#pragma once
// A fresh profile root with the embedded configuration (or a variant of it)
// and empty path caches, for the registry steps.

#include <QString>

#include <string>

#include "platform/registry/registry.h"
#include "tests/support/product_fixture.h"

namespace zintra_test {

class steps_fixture : public product_fixture {
 protected:
  // Runs the case with the embedded document where `from` is replaced by `to`.
  static void use_config_with(const std::string& from, const std::string& to);

  std::string hive() const { return read_file(path("registry/HKCU.json")); }
  // The stored hex of a value, empty when it is missing.
  std::string hex(const std::string& key_path, const std::string& value) const;
  // The hex that a REG_SZ of `text` with its terminating zero is stored as.
  static std::string text_hex(const QString& text);
  bool key_exists(const wchar_t* path) const;
  // Writes a value with raw caller bytes.
  static void put_value(const wchar_t* key_path, const wchar_t* name, DWORD type, const std::string& bytes);
};

}  // namespace zintra_test
