// The fade-in effect: the square it draws into and its removal at the end.

#include <gtest/gtest.h>

#include <QGraphicsBlurEffect>
#include <QPointer>
#include <QProgressBar>

#include "installer/draw/button_effect.h"
#include "installer/draw/fade_in.h"
#include "tests/ui/ui_support.h"

namespace {

using installer::draw::ButtonEffect;

TEST(button_effect, square_grows_with_opacity) {
  QWidget bar;
  ButtonEffect effect(&bar, 160, 380);
  const QRectF bounds(0, 0, 380, 20);
  EXPECT_EQ(effect.target_square(bounds, 0.0), QRectF(110, -70, 160, 160));
  EXPECT_EQ(effect.target_square(bounds, 0.5), QRectF(55, -125, 270, 270));
  EXPECT_EQ(effect.target_square(bounds, 1.0), QRectF(0, -180, 380, 380));
}

TEST(button_effect, paints_the_widget_into_the_square) {
  QWidget parent;
  parent.resize(600, 600);
  QWidget* child = new QWidget(&parent);
  child->setGeometry(110, 290, 380, 20);
  child->setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::red);
  child->setPalette(palette);
  auto* effect = new ButtonEffect(child, 160, 380);
  effect->setOpacity(0.5);
  child->setGraphicsEffect(effect);
  QImage image(600, 600, QImage::Format_ARGB32);
  image.fill(Qt::white);
  parent.render(&image);
  QRect painted;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGreen(image.pixel(x, y)) < 200) painted |= QRect(x, y, 1, 1);
  // The 270 x 270 square around the bar's centre (300, 300), seen through
  // the bar's own 380 x 20 area: 270 wide, the bar's height high.
  EXPECT_NEAR(painted.width(), 270, 2);
  EXPECT_NEAR(painted.center().x(), 300, 2);
  EXPECT_EQ(painted.top(), 290);
  EXPECT_EQ(painted.height(), 20);
}

TEST(fade_in, removes_the_effect_when_done) {
  QProgressBar bar;
  bar.hide();
  installer::draw::fade_in(&bar, 160, 380);
  EXPECT_FALSE(bar.isHidden());  // shown at once, through the effect
  QPointer<QGraphicsEffect> effect = bar.graphicsEffect();
  ASSERT_NE(dynamic_cast<ButtonEffect*>(effect.data()), nullptr);
  EXPECT_TRUE(ui_test::wait_until([&] { return bar.graphicsEffect() == nullptr; }, 2000));
  EXPECT_TRUE(effect.isNull());
  EXPECT_FALSE(bar.isHidden());
}

TEST(fade_in, leaves_an_effect_set_meanwhile) {
  QProgressBar bar;
  installer::draw::fade_in(&bar, 160, 380);
  auto* other = new QGraphicsBlurEffect(&bar);
  bar.setGraphicsEffect(other);
  ui_test::wait_ms(400);
  EXPECT_EQ(bar.graphicsEffect(), other);
}

TEST(fade_in, second_fade_replaces_the_first) {
  QProgressBar bar;
  installer::draw::fade_in(&bar, 160, 380);
  ui_test::wait_ms(150);
  installer::draw::fade_in(&bar, 160, 380);
  QGraphicsEffect* second = bar.graphicsEffect();
  // The first animation lost its effect and ends without a finish; the
  // second one's effect stays until its own 250 ms are over.
  ui_test::wait_ms(150);
  EXPECT_EQ(bar.graphicsEffect(), second);
  EXPECT_TRUE(ui_test::wait_until([&] { return bar.graphicsEffect() == nullptr; }, 2000));
}

}  // namespace
