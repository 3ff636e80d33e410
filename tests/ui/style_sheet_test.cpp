// The two style sheets among the resources and their loading.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "installer/ui/load_style.h"
#include "installer/ui/scale.h"

namespace {

using installer::ui::load_style;

// A failed open is reported, yet the function still returns, with empty text. The caller's check
// for an empty sheet then ends its test.
QString raw(const char* path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  return QString::fromUtf8(file.readAll());
}

TEST(style_sheets, every_dip_value_is_last_in_its_declaration) {
  // A dip value with text after it in the same declaration would drop that
  // text, a closing brace included; so scaling keeps every brace and leaves no "dip".
  for (const char* path : {":/styles/styles.qss", ":/product/styles.qss"}) {
    const QString sheet = raw(path);
    ASSERT_FALSE(sheet.isEmpty()) << path;
    // The coefficient 1 belongs here too, as scaling still has to turn "6dip" into "6px". An
    // unfinished line such as "height: 4dip }" would come out at 1.25 as "height: 5px", and the
    // count of closing braces would show it.
    for (double coefficient : {1.0, 1.25, 1.5, 2.0}) {
      const QString scaled = installer::ui::scale_style(sheet, coefficient);
      EXPECT_FALSE(scaled.contains("dip")) << path << " at " << coefficient;
      EXPECT_EQ(scaled.count('{'), sheet.count('{')) << path;
      EXPECT_EQ(scaled.count('}'), sheet.count('}')) << path;
      EXPECT_EQ(scaled.count(';'), sheet.count(';')) << path;
    }
  }
}

// The start is compared character by character, so the sheet must use plain newlines and four
// spaces of indent. The placeholder is replaced and the dip values are scaled in the same call.
TEST(style_sheets, load_style_puts_in_the_font_family) {
  const QString sheet = load_style(":/styles/styles.qss");
  EXPECT_TRUE(sheet.startsWith("QWidget\n{\n    font-family: \"Segoe UI\";")) << sheet.left(60).toStdString();
  EXPECT_FALSE(sheet.contains("%FONT_FAMILY%"));
  EXPECT_FALSE(sheet.contains("dip"));
}

// Order matters because Qt lets the later of two equally specific rules win, so the product's
// sheet can override the common one. In a selector, "--" stands for the "::" of a namespaced
// class.
TEST(style_sheets, application_sheet_is_common_then_product) {
  const QString common = load_style(":/styles/styles.qss");
  const QString product = load_style(":/product/styles.qss");
  EXPECT_EQ(installer::ui::application_style_sheet(), common + product);
  EXPECT_TRUE(product.contains("#2521D86A"));
  EXPECT_TRUE(common.contains("installer--ui--main_window"));
}

// A missing resource and a file of zero length give the same result. Opening the file for writing
// and closing it again is what creates the empty one.
TEST(style_sheets, unreadable_or_empty_file_gives_empty_text) {
  EXPECT_TRUE(load_style(":/styles/missing.qss").isEmpty());
  QTemporaryDir dir;
  const QString empty = dir.filePath("empty.qss");
  QFile file(empty);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_TRUE(load_style(empty).isEmpty());
}

}  // namespace
