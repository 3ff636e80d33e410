// The build version record and its parse.
#include <gtest/gtest.h>

#include <stdexcept>

#include "config/system_info.h"
#include "config/version_info.h"
#include "tests/support/case_names.h"

namespace {

// Checks the version record in both forms: built without text it holds the build version, built
// from text it starts at zero and takes its fields from the dotted pieces. parse() works on an
// existing record and leaves fields it has no piece for. The split_string() test pins down how
// pieces are counted, which decides the fields that get filled.
TEST(version_info, default_is_the_build_version) {
  const config::version_info v;
  EXPECT_EQ(v.major, 23);
  EXPECT_EQ(v.minor, 2);
  EXPECT_EQ(v.patch, 0);
  EXPECT_EQ(v.build, 48119);
  EXPECT_EQ(v.to_string(), "23.2.0.48119");
}

struct parse_case {
  const char* text;
  int major, minor, patch, build;
};

class version_parse : public ::testing::TestWithParam<parse_case> {};

TEST_P(version_parse, fills_the_fields) {
  const parse_case& p = GetParam();
  const config::version_info v{std::string(p.text)};
  EXPECT_EQ(v.major, p.major) << p.text;
  EXPECT_EQ(v.minor, p.minor) << p.text;
  EXPECT_EQ(v.patch, p.patch) << p.text;
  EXPECT_EQ(v.build, p.build) << p.text;
}

INSTANTIATE_TEST_SUITE_P(
    texts, version_parse,
    ::testing::Values(parse_case{"1.2.3.4", 1, 2, 3, 4}, parse_case{"1.2.3", 1, 2, 0, 3}, parse_case{"1.2", 1, 2, 0, 0},
                      parse_case{"1.2.3.4.5", 1, 2, 0, 0}, parse_case{"1.2.3.4.", 1, 2, 3, 4},
                      parse_case{" 7.+8.-9.10abc", 7, 8, -9, 10}, parse_case{"2147483647.-2147483648", 2147483647, -2147483648, 0, 0},
                      // Fewer than two pieces leave the record as it was.
                      parse_case{"", 0, 0, 0, 0}, parse_case{"5", 0, 0, 0, 0}, parse_case{"5.", 0, 0, 0, 0}),
    [](const auto& info) { return zintra_test::spelled(info.param.text); });

TEST(version_info, two_pieces_keep_patch_and_build_of_an_earlier_parse) {
  config::version_info v;
  v.parse("4.5");
  EXPECT_EQ(v.to_string(), "4.5.0.48119");
  v.parse("9");
  EXPECT_EQ(v.to_string(), "4.5.0.48119");
}

TEST(version_info, malformed_pieces_throw_like_stoi) {
  try {
    config::version_info v{std::string("1..2")};
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid stoi argument");
  }
  try {
    config::version_info v{std::string("1.2.x.4")};
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid stoi argument");
  }
  try {
    // The second piece is numeric but too large for an int, which gives out_of_range rather than
    // invalid_argument.
    config::version_info v{std::string("1.12345678901")};
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "stoi argument out of range");
  }
  EXPECT_THROW(config::version_info{std::string("2147483648.1")}, std::out_of_range);
}

TEST(split_string, yields_the_pieces_of_a_line_reader) {
  using pieces = std::vector<std::string>;
  EXPECT_EQ(config::split_string("", '.'), pieces{});
  EXPECT_EQ(config::split_string("a", '.'), pieces{"a"});
  EXPECT_EQ(config::split_string("a..b", '.'), (pieces{"a", "", "b"}));
  EXPECT_EQ(config::split_string("a.b.", '.'), (pieces{"a", "b"}));
  EXPECT_EQ(config::split_string(".a", '.'), (pieces{"", "a"}));
  // A last piece that is empty is dropped, so two dots give two pieces and not three.
  EXPECT_EQ(config::split_string("..", '.'), (pieces{"", ""}));
}

}  // namespace
