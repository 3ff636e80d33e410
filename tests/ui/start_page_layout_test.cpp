// The start page at the process's scale (this executable runs once per DPI),
// in every language, as the window shows it: the grey logo area from the
// window's top edge, and the Install button inside the bottom strip that the
// window captures and fades out when the install starts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "installer/ui/main_window.h"
#include "installer/ui/scale.h"
#include "translate/translator_base.h"

namespace {

using installer::ui::main_window;

int px(double dip) { return installer::ui::scale_pixels(dip); }

// The colours the style sheets give the logo area, the window and the button.
const QRgb logo_colour = QColor("#F5F6FA").rgb();
const QRgb window_colour = QColor("white").rgb();
const QRgb button_colour = QColor("#21D86A").rgb();

QRect in_window(const QWidget* widget, const QWidget* window) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The first pixel of a row of `image` from `left` to `right` (exclusive)
// that is not `colour`, or -1.
int first_other(const QImage& image, int y, int left, int right, QRgb colour) {
  for (int x = left; x < right; ++x)
    if (image.pixel(x, y) != colour) return x;
  return -1;
}

class start_page_layout : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    translate::install_translator(QString::fromStdString(GetParam()));
    window = std::make_unique<main_window>(0, false);
    window->show();
    QCoreApplication::processEvents();
    shot = window->grab().toImage();
    ASSERT_EQ(shot.size(), window->size());
    button = window->findChild<QPushButton*>("custom_button");
    ASSERT_NE(button, nullptr);
  }
  void TearDown() override {
    window.reset();
    translate::install_translator("en");
  }
  std::unique_ptr<main_window> window;
  QImage shot;
  QPushButton* button = nullptr;
};

TEST_P(start_page_layout, logo_area_meets_the_top_edge_with_its_whole_height) {
  // The logo image sits lower; the first 24 dip are the area's colour across the window.
  for (int y = 0; y < px(24); ++y)
    ASSERT_EQ(first_other(shot, y, 0, shot.width(), logo_colour), -1) << "row " << y;
  // At the side edges the area reaches down 292 dip, and the window's white follows.
  for (int y = 0; y < px(292); ++y) {
    ASSERT_EQ(shot.pixel(0, y), logo_colour) << "row " << y;
    ASSERT_EQ(shot.pixel(shot.width() - 1, y), logo_colour) << "row " << y;
  }
  EXPECT_EQ(shot.pixel(0, px(292)), window_colour);
}

TEST_P(start_page_layout, install_button_lies_in_the_strip_with_the_page_spacings) {
  const QRect strip(0, px(512), px(792), px(80));
  const QRect drawn = in_window(button, window.get());
  EXPECT_TRUE(strip.contains(drawn)) << "button at y " << drawn.top() << " to " << drawn.bottom();
  EXPECT_EQ(window->height() - (drawn.bottom() + 1), px(40)) << "space below the button";

  // As painted: the button's colour, followed up from its middle along its
  // straight part (past the rounded end), begins at or below the strip.
  const int x = drawn.left() + px(24);
  int top = drawn.center().y();
  ASSERT_EQ(shot.pixel(x, top), button_colour);
  while (top > 0 && shot.pixel(x, top - 1) == button_colour) --top;
  EXPECT_GE(top, px(512));
  EXPECT_EQ(top, drawn.top());

  // The texts keep their spaces: 40 dip from the logo area to the welcome
  // line, at least 28 dip from the feature lines' widget to the button.
  const auto* welcome = window->findChild<QLabel*>("start_page_welcome_label");
  const auto* feature = window->findChild<QLabel*>("text_label");
  ASSERT_TRUE(welcome && feature);
  const QWidget* features = feature->parentWidget()->parentWidget();
  EXPECT_GE(in_window(welcome, window.get()).top() - px(292), px(40));
  EXPECT_GE(drawn.top() - (in_window(features, window.get()).bottom() + 1), px(28));
}

std::vector<std::string> languages() {
  std::vector<std::string> codes;
  for (const QString& code : translate::supported_languages()) codes.push_back(code.toStdString());
  return codes;
}

INSTANTIATE_TEST_SUITE_P(languages, start_page_layout, ::testing::ValuesIn(languages()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
