// The hive's JSON form: which texts are hives, what of a hive the calls see,
// and that a rewrite keeps what they cannot read.

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_json.h"

namespace {

using platform::registry::from_json;
using platform::registry::hive;
using platform::registry::to_json;

// Builds the very long inputs below. Reserving the full length first avoids repeated copying while
// the text grows to millions of characters.
std::string repeated(const std::string& part, std::size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// A chain of `levels` keys named "a" below the root, closed.
std::string nested_keys(std::size_t levels) {
  // One level gives {"keys":{"a":{"keys":{}}}}: each level opens two objects, so it needs two
  // closing braces, and the last brace closes the root.
  return "{\"keys\":" + repeated("{\"a\":{\"keys\":", levels) + "{}" + repeated("}}", levels) + "}";
}

// A well-formed hive from which two cases below are derived, one cut in half and one with text
// added at the end.
const std::string valid = R"({ "keys": { "Software": { "values": { "v": { "type": "REG_DWORD", "data": "01000000" } },
  "keys": { "Other": { "values": {}, "keys": {} } } } } })";

struct text_case {
  const char* what;
  std::string text;
};

TEST(hive_json, texts_that_are_not_a_hive) {
  // Texts with a zero byte are built with an explicit length, since a string made from the literal
  // alone would end at that byte. The inputs with huge nesting must be refused without using up
  // the stack, which a reader that calls itself for each bracket would do.
  const text_case cases[] = {
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"garbage", std::string("\x7f\x45LF\x00\xff garbage", 15)},
      {"empty", ""},
      {"blanks", std::string(1 << 20, ' ')},
      {"an array", "[{\"keys\":{}}]"},
      {"a string", "\"keys\""},
      {"keys as an array", R"({"keys":[]})"},
      {"no keys", R"({"values":{}})"},
      {"values of the root as an array", R"({"keys":{},"values":[]})"},
      {"a key that is not an object", R"({"keys":{"Software":"x"}})"},
      {"a key whose keys are a number", R"({"keys":{"Software":{"keys":5}}})"},
      {"a key whose values are a string", R"({"keys":{"Software":{"values":"v","keys":{}}}})"},
      {"keys given twice", R"({"keys":{},"keys":{}})"},
      {"text after the hive", valid + " {}"},
      {"a zero byte inside", std::string("{\"keys\":{\0}}", 12)},
      {"two million opening brackets", std::string(2'000'000, '[')},
      {"300,000 nested keys, unclosed", "{\"keys\":" + repeated("{\"a\":{\"keys\":", 300'000)},
      {"one key level too deep", nested_keys(platform::registry::max_key_depth + 1)},
      {"an array deep inside a value", R"({"keys":{"k":{"values":{"v":)" + std::string(5000, '[') +
                                           std::string(5000, ']') + "}}}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hive h;
    EXPECT_FALSE(from_json(c.text, h));
    // A refusal must not hand out a half-read tree. In the case with text after the hive, a
    // complete hive comes before the error, and still no key may appear.
    EXPECT_TRUE(h.root.keys.empty());
  }
}

TEST(hive_json, keys_as_deep_as_the_registry_allows_are_read) {
  hive h;
  // Exactly the limit; the table above has the case with one level more, which is refused.
  ASSERT_TRUE(from_json(nested_keys(platform::registry::max_key_depth), h));
  std::vector<std::wstring> path(platform::registry::max_key_depth, L"a");
  ASSERT_NE(h.root.find_path(path), nullptr);
  // Changing the deepest key rewrites the whole chain from the tree.
  h.edit(path)->values.push_back({L"v", 4, "1234"});
  hive again;
  // Writing must manage the same depth as reading, or a hive at the limit could be changed once
  // and never read again.
  ASSERT_TRUE(from_json(to_json(h), again));
  ASSERT_NE(again.root.find_path(path), nullptr);
  EXPECT_NE(again.root.find_path(path)->find_value(L"v"), nullptr);
}

// Entries of a hive that the calls cannot use: hidden from them, kept in the file.
struct raw_case {
  const char* what;
  std::string entry;         // a member of the "Software" key's "values" or "keys", or of the key itself
  const char* where;         // "values", "keys" or "key"
};

// Each case puts one unusable entry beside a good value and a good key. The entry has to be
// invisible in the tree, survive a change of its own key, and be there once after reading the
// result again.
TEST(hive_json, entries_the_calls_cannot_read_stay_as_they_are_when_the_hive_changes) {
  const raw_case cases[] = {
      {"an unknown type", R"("t": { "type": "REG_RESOURCE_LIST", "data": "00" })", "values"},
      {"a type that is an array", R"("t": { "type": [1], "data": "00" })", "values"},
      {"data of odd length", R"("t": { "type": "REG_SZ", "data": "610" })", "values"},
      {"data that is not hex", R"("t": { "type": "REG_BINARY", "data": "zz" })", "values"},
      {"data as a number", R"("t": { "type": "REG_DWORD", "data": 1 })", "values"},
      {"no data", R"("t": { "type": "REG_SZ" })", "values"},
      {"a member the format lacks", R"("t": { "type": "REG_SZ", "data": "", "note": "x" })", "values"},
      {"a value that is not an object", R"("t": [ "REG_SZ", "6100" ])", "values"},
      {"a value that is a number", R"("t": 12.5e3)", "values"},
      {"a value of the same name", R"("V": { "type": "REG_BINARY", "data": "ff" })", "values"},
      {"an empty key name", R"("": { "keys": {} })", "keys"},
      {"a key name with a backslash", R"("a\\b": { "keys": {} })", "keys"},
      {"a key of the same name", R"("other": { "values": {}, "keys": { "inner": {} } })", "keys"},
      {"a key of the same name that is not an object", R"("OTHER": null)", "keys"},
      {"a member a key does not have", R"("class": { "name": "x" })", "key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string values = R"("v": { "type": "REG_DWORD", "data": "01000000" })";
    std::string keys = R"("Other": { "values": {}, "keys": {} })";
    std::string fields;
    // The entry goes after the good member. For the cases with a repeated name, this means that
    // the first one counts and the later one is kept only as raw text.
    if (std::string(c.where) == "values") values += ",\n " + c.entry;
    if (std::string(c.where) == "keys") keys += ",\n " + c.entry;
    if (std::string(c.where) == "key") fields = ",\n " + c.entry;
    // An extra member of the key itself is placed after the closing brace of "keys", at the same
    // level as "values" and "keys".
    std::string text = R"({ "keys": { "Software": { "values": { )" + values + R"( }, "keys": { )" + keys + " }" +
                       fields + " } } }";
    hive h;
    ASSERT_TRUE(from_json(text, h)) << text;
    auto* software = h.root.find_key(L"Software");
    ASSERT_NE(software, nullptr);
    ASSERT_EQ(software->values.size(), 1u);
    // For the entry named "V" this also shows which of the two won: its data is ff, not these four
    // bytes. The length is explicit because the data contains zeros.
    EXPECT_EQ(software->values[0].data, std::string("\x01\0\0\0", 4));
    ASSERT_EQ(software->keys.size(), 1u);
    EXPECT_EQ(software->keys[0].name, L"Other");

    // Changing Software means that its old text can no longer be copied as a whole, so the raw
    // entry has to be carried over on its own.
    h.edit({L"Software"})->values.push_back({L"new", 1, std::string("a\0", 2)});
    std::string written = to_json(h);
    // Takes what follows the first colon, and the next line drops the leading blanks: from "t":
    // 12.5e3 this leaves 12.5e3, which must appear unchanged, not as 12500.
    const std::string value_text = c.entry.substr(c.entry.find(':') + 1);
    EXPECT_NE(written.find(value_text.substr(value_text.find_first_not_of(' '))), std::string::npos) << written;
    hive back;
    ASSERT_TRUE(from_json(written, back)) << written;
    auto* again = back.root.find_key(L"Software");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->find_value(L"new"), nullptr);
    EXPECT_NE(again->find_value(L"v"), nullptr);
    // The three lists are added up because each case fills a different one. A sum of 1 means that
    // the entry was neither lost nor doubled.
    EXPECT_EQ(again->raw_values.size() + again->raw_keys.size() + again->raw_fields.size(), 1u);
  }
}

TEST(hive_json, an_unchanged_key_is_written_back_as_it_was_read) {
  // Another program's key in its own layout: upper-case hex, no blanks.
  const std::string theirs = R"({"values":{"Blob":{"type":"REG_BINARY","data":"DEADBEEF"}},"keys":{"Sub":{}}})";
  // Software is a sibling of the foreign key, so changing it alters the root's text around Vendor
  // but not Vendor's own.
  const std::string text = R"({"keys":{"Vendor":)" + theirs + R"(,"Software":{"keys":{}}}})";
  hive h;
  ASSERT_TRUE(from_json(text, h));
  h.edit({L"Software"})->keys.emplace_back(L"zintra.desktop");
  std::string written = to_json(h);
  // A key written anew from the tree would not be sure to keep the upper-case hex and the missing
  // blanks, so finding the exact text shows that the source was copied.
  EXPECT_NE(written.find(theirs), std::string::npos) << written;
  hive back;
  ASSERT_TRUE(from_json(written, back));
  EXPECT_NE(back.root.find_path({L"Software", L"zintra.desktop"}), nullptr);
  // The kept text is also understood: the value named "Blob" is found as "blob", and its digits
  // become four bytes.
  EXPECT_EQ(back.root.find_path({L"Vendor"})->find_value(L"blob")->data, "\xde\xad\xbe\xef");
}

TEST(hive_json, a_written_hive_reads_back_the_same) {
  hive h = platform::registry::default_hive();
  // The pointer is used again for the comparison at the end, so nothing may be done to the tree in
  // between that could move the key.
  auto* key = h.edit({L"Software"});
  key->values.push_back({L"text \u00e9\u0416", 1, std::string("a\0\0\0", 4)});
  // The empty name is that of a key's default value, which is valid, unlike an empty key name.
  key->values.push_back({L"", 4, std::string("\x01\0\0\0", 4)});
  // Three bytes are no whole number of two-byte characters, yet they are kept as they are for a
  // text type.
  key->values.push_back({L"odd", 1, std::string("abc", 3)});
  // A type given as a bare number has to come back as the same number.
  key->values.push_back({L"number type", 12345, "zz"});
  // Quotes and the tab must be escaped in JSON, while the slash may stand as it is; all of them
  // have to come back unchanged.
  key->keys.emplace_back(L"With \"quotes\", a tab\t and /");
  hive back;
  ASSERT_TRUE(from_json(to_json(h), back));
  auto* again = back.root.find_key(L"software");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->values.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Comparing by index also requires the values to keep their order.
    EXPECT_EQ(again->values[i].name, key->values[i].name);
    EXPECT_EQ(again->values[i].type, key->values[i].type);
    EXPECT_EQ(again->values[i].data, key->values[i].data);
  }
  EXPECT_NE(again->find_key(L"With \"quotes\", a tab\t and /"), nullptr);
  // The keys that came with the default hive are still there beside the added ones.
  EXPECT_NE(back.root.find_path({L"Software", L"Microsoft", L"Windows", L"CurrentVersion", L"Run"}), nullptr);
}

}  // namespace
