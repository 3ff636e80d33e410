// Rewriting style sheets for a scale coefficient, and the coefficient for a DPI.

#include <gtest/gtest.h>

#include <string>

#include "installer/ui/scale.h"
#include "tests/support/case_names.h"

namespace {

using installer::ui::scale_for_dpi;
using installer::ui::scale_style;

// One row of the table: the coefficient, the UTF-8 style text that goes in and the exact text that
// must come out.
struct style_case {
  double coefficient;
  const char* part;
  const char* expected;
};

class scale_style_cases : public ::testing::TestWithParam<style_case> {};

// Each row runs as a test of its own, so one wrong rewrite does not hide the others. The result is
// compared as std::string, which makes a failure print readable text.
TEST_P(scale_style_cases, rewrites_the_part) {
  const style_case& c = GetParam();
  EXPECT_EQ(scale_style(QString::fromUtf8(c.part), c.coefficient).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    table, scale_style_cases,
    ::testing::Values(
        style_case{1.25, "width:6dip", "width:7px"},
        style_case{1.25, "padding-top: 36dip", "padding-top: 45px"},
        style_case{1.25, "background-image: url(:/product/content_logo_100.png)",
                   "background-image: url(:/product/content_logo_125.png)"},
        style_case{1.25, "top: -4dip", "top: -5px"},
        style_case{1.25, "margin: 4dip 8dip", "margin: 5px"},
        style_case{1.25, "min-height: 20dip", "min-height: 25px"},
        style_case{1.5, "min-height: 20dip", "min-height: 30px"},
        style_case{1.25, "font-size: 23dip", "font-size: 28px"},
        style_case{2.0, "padding-top: 36dip", "padding-top: 72px"},
        style_case{2.0, "url(:/images/install_screen_100.png)", "url(:/images/install_screen_200.png)"},
        style_case{1.5, "url(:/a/100/b_100.png)", "url(:/a/100/b_150.png)"},
        style_case{1.5, "url(:/icons/100/b.png)", "url(:/icons/150/b.png)"},
        style_case{1.0, "width:6dip", "width:6px"},
        // The first rule that applies decides, and only its first match counts.
        style_case{1.25, "url(:/x_100.png) 4dip tail", "url(:/x_100.png) 5px"},
        style_case{1.25, "a_100 b_100", "a_125 b_100"},
        // Each ';' stays in place, empty parts included.
        style_case{1.25, "a: 8dip;b: 4dip;", "a: 10px;b: 5px;"},
        style_case{1.25, "QWidget { color: red; };;", "QWidget { color: red; };;"},
        style_case{1.25, "", ""},
        // A number too long for an integer reads as 0.
        style_case{2.0, "width: 99999999999999999999dip", "width: 0px"}),
    [](const auto& info) {
      return "at_" + std::to_string(static_cast<int>(info.param.coefficient * 100)) + "_" +
             zintra_test::words_of(info.param.part);
    });

// A DPI between the known ones is not rounded to a neighbour: 168 lies between 144 and 192 but
// gives 1, while 240 gives 2. The four coefficients have exact binary values, so comparing doubles
// with EXPECT_EQ is sound.
TEST(scale_for_dpi, only_the_four_scales) {
  const std::pair<double, double> rows[] = {{96, 1.0},  {120, 1.25}, {144, 1.5}, {192, 2.0}, {240, 2.0},
                                            {168, 1.0}, {100, 1.0},  {72, 1.0},  {0, 1.0}};
  for (const auto& [dpi, coefficient] : rows) EXPECT_EQ(scale_for_dpi(dpi), coefficient) << dpi;
}

}  // namespace
