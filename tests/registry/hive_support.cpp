/*
 * Makes and opens keys through the registry calls, but looks at stored values by parsing the
 * hive's JSON text, so a test can compare what was written with what the file really holds. The
 * lookups walk nested "keys" objects and then "values", and parse the text afresh each time.
 */
#include "tests/registry/hive_support.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace zintra_test {
namespace {

// The result points into `doc`, so the caller owns the document and must keep it alive. For
// "Software\\sizes" the loop enters "Software", then "sizes"; names must match exactly, case
// included. A parse error or a missing step gives null.
const rapidjson::Value* value_object(rapidjson::Document& doc, const std::string& hive_text,
                                     const std::string& key_path, const std::string& value) {
  doc.Parse(hive_text.c_str());
  if (doc.HasParseError() || !doc.IsObject()) return nullptr;
  const rapidjson::Value* node = &doc;
  std::string rest = key_path;
  while (!rest.empty()) {
    auto end = rest.find('\\');
    std::string part = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    auto keys = node->FindMember("keys");
    if (keys == node->MemberEnd()) return nullptr;
    auto sub = keys->value.FindMember(part.c_str());
    if (sub == keys->value.MemberEnd()) return nullptr;
    node = &sub->value;
  }
  auto values = node->FindMember("values");
  if (values == node->MemberEnd()) return nullptr;
  auto v = values->value.FindMember(value.c_str());
  return v == values->value.MemberEnd() ? nullptr : &v->value;
}

}  // namespace

// The added unit is the zero that c_str() guarantees: L"ab" gives 3 units.
std::string caller_text(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

HKEY create_key(const wchar_t* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

std::string stored_hex(const std::string& hive_text, const std::string& key_path, const std::string& value) {
  rapidjson::Document doc;
  auto* v = value_object(doc, hive_text, key_path, value);
  return v ? v->FindMember("data")->value.GetString() : "";
}

std::string stored_type(const std::string& hive_text, const std::string& key_path, const std::string& value) {
  rapidjson::Document doc;
  auto* v = value_object(doc, hive_text, key_path, value);
  return v ? v->FindMember("type")->value.GetString() : "";
}

}  // namespace zintra_test
