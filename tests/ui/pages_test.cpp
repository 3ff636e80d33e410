// The start, progress and error pages.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include "installer/ui/error_page.h"
#include "installer/ui/progress_page.h"
#include "installer/ui/start_page.h"
#include "installer/ui/support_form_url.h"
#include "installer/logic/worker.h"
#include "tests/ui/ui_support.h"

namespace {

using installer::ui::error_page;
using installer::ui::progress_page;
using installer::ui::start_page;

// The two labels show different parts of the same page: only the code 11 enters this label, since
// the exact match leaves no room for the text "copy installer: x". The trailing space is part of
// the expected text.
TEST(error_page, shows_the_code_line) {
  error_page page(nullptr, installer::error(11, "copy installer: x"));
  const auto* code = page.findChild<QLabel*>("error_page_error_code");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->text(), "Error code: 11. ");
  EXPECT_EQ(page.findChild<QLabel*>("error_page_caption")->text(), "Houston, we have a problem");
}

TEST(error_page, links_to_the_support_form) {
  error_page page(nullptr, installer::error(8, QString()));
  const auto* link = page.findChild<QLabel*>("error_page_support_link");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(QString(installer::ui::support_form_url).endsWith("/support/?open-form"));
  // The link is compared up to its closing quote only, so further attributes may follow the
  // address. With openExternalLinks set, the label opens the address by itself and no signal
  // handler is needed.
  EXPECT_TRUE(link->text().startsWith(QString("<a href=\"%1\"").arg(installer::ui::support_form_url)))
      << link->text().toStdString();
  EXPECT_TRUE(link->text().contains(">Write to developer</a>"));
  EXPECT_TRUE(link->openExternalLinks());
}

// QSignalSpy records a signal at the moment it is emitted, so the count of 0 right after click()
// shows that the page puts the emission off until the event loop runs. A caller that waits for
// close must therefore keep processing events.
TEST(error_page, close_arrives_after_the_click) {
  error_page page(nullptr, installer::error(8, QString()));
  QSignalSpy closed(&page, &error_page::close);
  auto* button = page.findChild<QPushButton*>("custom_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Close");
  button->click();
  EXPECT_EQ(closed.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(closed.count(), 1);
}

// Unlike the error page's close, start_install is emitted within click(), so the count is read
// without running the event loop.
TEST(start_page, install_button_emits_start_install) {
  start_page page(nullptr);
  QSignalSpy started(&page, &start_page::start_install);
  auto* button = page.findChild<QPushButton*>("custom_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Install");
  EXPECT_TRUE(button->isDefault());
  button->click();
  EXPECT_EQ(started.count(), 1);
  QStringList lines;
  // findChildren keeps the order of the child objects, so comparing whole lists fixes the order of
  // the two lines as well as their texts.
  for (const QLabel* label : page.findChildren<QLabel*>("text_label")) lines << label->text();
  EXPECT_EQ(lines, (QStringList{"Cloud storage of history and files", "Full sync with mobile"}));
}

TEST(progress_page, bar_follows_the_worker) {
  progress_page page(nullptr);
  auto* bar = page.findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), 0);
  // The signal is emitted on the page's own thread, so the bar has its new value when emit
  // returns. The worker is shared by the whole process, and any other page alive at this point
  // would receive the figure too.
  emit installer::logic::get_worker()->progress(5);
  EXPECT_EQ(bar->value(), 5);
  emit installer::logic::get_worker()->progress(60);
  EXPECT_EQ(bar->value(), 60);
  emit installer::logic::get_worker()->progress(150);  // out of range: ignored
  EXPECT_EQ(bar->value(), 60);
}

// No event is processed between construction and the checks, so the first caption and slide must
// be set by the constructor and not by a timer.
TEST(progress_page, first_slide_shows_at_once) {
  progress_page page(nullptr);
  const auto* caption = page.findChild<QLabel*>("progress_page_demo_label");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "High-quality videocalls and screen sharing");
  // The slide is found by its style sheet among the page's child widgets. The search text stops
  // before the scale suffix, so the test holds at each DPI the suite is run with.
  bool has_slide = false;
  for (const QWidget* w : page.findChildren<QWidget*>())
    has_slide |= w->styleSheet().contains("background-image:url(:/images/install_screen_");
  EXPECT_TRUE(has_slide);
}

}  // namespace
