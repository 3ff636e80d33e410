// Sizes of the window and its pages at the process's scale (run once per DPI:
// 100 gives 1, 120 gives 1.25, 144 gives 1.5, 192 gives 2).

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <cstdlib>

#include "installer/ui/main_window.h"
#include "installer/ui/progress_page.h"
#include "installer/ui/scale.h"
#include "installer/ui/start_page.h"
#include "installer/logic/worker.h"
#include "tests/ui/ui_support.h"

namespace {

using installer::ui::main_window;

// Scaling 1 yields the coefficient itself. It comes from the code under test, so the expectations
// built on it hold only as far as coefficient_follows_the_dpi confirms it against the environment.
double coefficient() { return installer::ui::scale_value(1.0); }
// The cast cuts the fraction off, as the style sheet scaling does: 58 dip at 1.25 is 72.5 and
// becomes 72.
int px(double dip) { return static_cast<int>(dip * coefficient()); }
// The suffix of the scaled artwork's file names, such as "125" for 1.25.
QString percent() { return QString::number(static_cast<int>(coefficient() * 100)); }

TEST(scaled_sizes, coefficient_follows_the_dpi) {
  // The test program sets this variable from "--dpi=" before the application exists. When it is
  // unset or holds another value, 1 is expected.
  const QByteArray dpi = qgetenv("QT_FONT_DPI");
  const double expected = dpi == "120" ? 1.25 : dpi == "144" ? 1.5 : dpi == "192" ? 2.0 : 1.0;
  EXPECT_EQ(coefficient(), expected);
}

// The literal sizes are a second check that does not use px(), which shares its coefficient with
// the window: 792 * 1.25 = 990 and 592 * 1.25 = 740.
TEST(scaled_sizes, window_is_792_by_592_dip) {
  main_window window(0, false);
  EXPECT_EQ(window.size(), QSize(px(792), px(592)));
  if (coefficient() == 1.25) {
    EXPECT_EQ(window.size(), QSize(990, 740));
  }
  if (coefficient() == 1.5) {
    EXPECT_EQ(window.size(), QSize(1188, 888));
  }
  if (coefficient() == 2.0) {
    EXPECT_EQ(window.size(), QSize(1584, 1184));
  }
}

class scaled_window : public ui_test::window_fixture {
 protected:
  // Shows a start-page window, presses Install, runs `check` at once (the
  // strip's fade has just begun) and waits for the install chain to end.
  template <class Check>
  void press_install(Check check) {
    int ended = 0;
    auto* worker = installer::logic::get_worker();
    const auto on_finish = QObject::connect(worker, &installer::logic::worker::finish, [&] { ++ended; });
    const auto on_error = QObject::connect(worker, &installer::logic::worker::error, [&] { ++ended; });
    {
      main_window window(0, false);
      window.show();
      QCoreApplication::processEvents();
      const QImage start = window.grab().toImage();
      window.on_start_install();
      check(window, start);
      EXPECT_TRUE(ui_test::wait_until([&] { return ended > 0; }, 30000));
    }
    QObject::disconnect(on_finish);
    QObject::disconnect(on_error);
  }
};

TEST_F(scaled_window, strip_covers_the_bottom_80_dip) {
  press_install([](main_window& window, const QImage&) {
    QLabel* overlay = window.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), QRect(0, px(512), px(792), px(80)));
    if (coefficient() == 1.25) {
    EXPECT_EQ(overlay->geometry(), QRect(0, 640, 990, 100));
  }
  });
}

// The fade's first frame shows the captured strip at full opacity over the
// progress page: the button, as the start page drew it, is whole in it. Its
// rounded ends show the page below, so only its straight part is compared.
TEST_F(scaled_window, fade_starts_with_the_whole_install_button) {
  press_install([](main_window& window, const QImage& start) {
    const auto* button = window.findChild<QPushButton*>("custom_button");
    ASSERT_NE(button, nullptr);
    const QRect drawn(button->mapTo(&window, QPoint(0, 0)), button->size());
    const QImage frame = window.grab().toImage();
    ASSERT_EQ(frame.size(), start.size());
    const QRect straight = drawn.adjusted(px(20), 0, -px(20), 0);
    int differing = 0, first_row = -1;
    for (int y = straight.top(); y <= straight.bottom(); ++y)
      for (int x = straight.left(); x <= straight.right(); ++x)
        if (frame.pixel(x, y) != start.pixel(x, y)) {
          if (first_row < 0) first_row = y;
          ++differing;
        }
    EXPECT_EQ(differing, 0) << "from row " << first_row << "; button rows " << drawn.top() << " to "
                            << drawn.bottom();
  });
}

// The logo's height is read from the widget, but its picture comes from the application's style
// sheet, so the scaled file name is looked up there.
TEST(scaled_sizes, start_page_logo_area_and_image) {
  installer::ui::start_page page(nullptr);
  const QWidget* logo = page.findChild<QWidget*>("content_logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->height(), px(292));
  if (coefficient() == 2.0) {
    EXPECT_EQ(logo->height(), 584);
  }
  EXPECT_TRUE(qApp->styleSheet().contains("url(:/product/content_logo_" + percent() + ".png)"));
}

TEST(scaled_sizes, progress_bar_and_slide) {
  installer::ui::progress_page page(nullptr);
  const auto* bar = page.findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->size(), QSize(px(380), px(20)));
  if (coefficient() == 2.0) {
    EXPECT_EQ(bar->size(), QSize(760, 40));
  }
  // The slide's widget is recognised only by the background image in its own style sheet. If none
  // has one, the text stays empty and the checks below fail.
  QString slide;
  for (const QWidget* w : page.findChildren<QWidget*>())
    if (w->styleSheet().contains("background-image")) {
    slide = w->styleSheet();
  }
  EXPECT_TRUE(slide.contains("url(:/images/install_screen_" + percent() + ".png)")) << slide.toStdString();
  // The padding is scaled along with the image in the same sheet: 36 dip becomes 45px at 1.25.
  EXPECT_TRUE(slide.contains(QString("padding-top: %1px;").arg(px(36)))) << slide.toStdString();
  if (coefficient() == 2.0) {
    EXPECT_TRUE(slide.contains("padding-top: 72px;"));
  }
}

TEST(scaled_sizes, progress_caption_keeps_its_width_and_centre_as_it_grows) {
  // The English caption takes two lines of Source Sans Pro at 23 dip, more
  // than the 58 dip the caption starts with.
  main_window window(1, false);
  // The caption's final geometry is known only once the window is shown and the pending layout
  // events have run.
  window.show();
  QCoreApplication::processEvents();
  const auto* caption = window.findChild<QLabel*>("progress_page_demo_label");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->width(), px(307));
  EXPECT_GT(caption->height(), px(58));
  const QWidget* page = caption->parentWidget();
  // Both centres are in the page's coordinates, as geometry() is relative to the parent. One pixel
  // of difference is allowed because QRect::center() works in whole numbers.
  EXPECT_LE(std::abs(caption->geometry().center().x() - page->rect().center().x()), 1);
}

}  // namespace
