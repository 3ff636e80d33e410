// The type rules of the three readers, as every section applies them.
#include <gtest/gtest.h>

#include "document_builder.h"
#include "tests/support/case_names.h"

using config::features;
using config::values;
using namespace config_test;

namespace {

// Puts one JSON literal at a time into a document, parses it and compares what the accessor
// returns with the expected value. Each reader has a parameterised suite: flags, integers and
// texts. A literal of the wrong kind does not make the document invalid; is_valid() holds in every
// row and the entry reads as false, 0 or empty text.
struct bool_case {
  const char* json;
  bool expected;
};

class feature_reader : public ::testing::TestWithParam<bool_case> {};

TEST_P(feature_reader, reads_flag_by_kind) {
  const auto c = parse(document({}, {}, {{"ssl_verify", GetParam().json}}, {}));
  ASSERT_TRUE(c->is_valid());
  EXPECT_EQ(c->is_on(features::ssl_verify), GetParam().expected) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(kinds, feature_reader,
                         ::testing::Values(bool_case{"true", true}, bool_case{"false", false}, bool_case{"1", true},
                                           bool_case{"0", false}, bool_case{"-1", true},
                                           bool_case{"4294967295", true}, bool_case{"-2147483648", true},
                                           bool_case{"4294967296", false}, bool_case{"-2147483649", false},
                                           bool_case{"1.0", false}, bool_case{"1e0", false},
                                           bool_case{"\"true\"", false}, bool_case{"null", false},
                                           bool_case{"{}", false}, bool_case{"[true]", false}),
                         [](const auto& info) { return zintra_test::spelled(info.param.json); });

struct int_case {
  const char* json;
  std::int64_t expected;
};

class integer_reader : public ::testing::TestWithParam<int_case> {};

TEST_P(integer_reader, reads_integer_by_kind) {
  const auto c = parse(document({}, {{"zstd_compression_level", GetParam().json}}, {}, {}));
  ASSERT_TRUE(c->is_valid());
  const auto* cell = c->value(values::zstd_compression_level);
  // The cell holds an int64 even when the literal was a string or null, so the kind of a cell
  // follows its key and not the JSON.
  ASSERT_TRUE(std::holds_alternative<std::int64_t>(*cell)) << GetParam().json;
  EXPECT_EQ(std::get<std::int64_t>(*cell), GetParam().expected) << GetParam().json;
  EXPECT_TRUE(c->string(values::zstd_compression_level).empty());
}

INSTANTIATE_TEST_SUITE_P(
    kinds, integer_reader,
    ::testing::Values(int_case{"7", 7}, int_case{"-7", -7}, int_case{"9223372036854775807", INT64_MAX},
                      int_case{"-9223372036854775808", INT64_MIN}, int_case{"9223372036854775808", 0},
                      int_case{"18446744073709551615", 0}, int_case{"3.0", 0}, int_case{"3e2", 0},
                      int_case{"\"42\"", 0}, int_case{"true", 0}, int_case{"null", 0}, int_case{"[1]", 0},
                      int_case{"{}", 0}),
    [](const auto& info) { return zintra_test::spelled(info.param.json); });

struct text_case {
  const char* json;
  std::string expected;
};

class text_reader : public ::testing::TestWithParam<text_case> {};

TEST_P(text_reader, reads_text_by_kind) {
  // The same literal goes into the url, value and translation sections of one document, so the
  // three have to agree on it.
  const auto c = parse(document({{"stat_base", GetParam().json}}, {{"product_path", GetParam().json}}, {},
                                {{"installer_title_win", GetParam().json}}));
  ASSERT_TRUE(c->is_valid());
  EXPECT_EQ(c->url(config::urls::stat_base), GetParam().expected);
  EXPECT_EQ(c->string(values::product_path), GetParam().expected);
  EXPECT_EQ(c->translation(config::translations::installer_title_win), GetParam().expected);
  EXPECT_TRUE(std::holds_alternative<std::string>(*c->value(values::product_path)));
}

INSTANTIATE_TEST_SUITE_P(kinds, text_reader,
                         ::testing::Values(text_case{"\"Zintra\"", "Zintra"}, text_case{"\"\"", ""},
                                           text_case{"\"a\\u0000b\"", std::string("a\0b", 3)},
                                           text_case{"\"\\u00e9\\n\"", "\xC3\xA9\n"}, text_case{"12", ""},
                                           text_case{"1.5", ""}, text_case{"true", ""}, text_case{"null", ""},
                                           text_case{"[\"x\"]", ""}, text_case{"{\"a\":\"x\"}", ""}),
                         [](const auto& info) { return zintra_test::spelled(info.param.json); });

}  // namespace
