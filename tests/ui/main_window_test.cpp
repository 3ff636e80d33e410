// The main window: pages, the start of the install, errors and the outcome
// in the install log.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>

#include "installer/ui/error_page.h"
#include "installer/ui/main_window.h"
#include "installer/ui/progress_page.h"
#include "installer/ui/start_page.h"
#include "installer/ui/window_mode.h"
#include "installer/logic/worker.h"
#include "tests/ui/ui_support.h"

namespace {

using installer::ui::main_window;

// Null when the central widget is not a stack, which the tests then report through their checks on
// the page they expect.
QWidget* current_page(main_window& window) {
  auto* stack = qobject_cast<QStackedWidget*>(window.centralWidget());
  return stack ? stack->currentWidget() : nullptr;
}

// Counts the install chains started: each one emits progress 5 first.
class chain_counter {
 public:
  // `window`, when given, is looked at as each chain starts.
  explicit chain_counter(main_window* window = nullptr) {
    // The counter listens to the worker that get_worker() hands out, not to one window, so it
    // counts a chain whichever window started it.
    auto* worker = installer::logic::get_worker();
    connections[0] = QObject::connect(worker, &installer::logic::worker::progress, [this, window](int value) {
      if (value != 5) return;
      ++started;
      // Sampled inside the signal, because by the time a test looks the window may have moved on
      // to another page. A later chain overwrites the value.
      if (window) on_progress_page_at_start = qobject_cast<installer::ui::progress_page*>(current_page(*window));
    });
    connections[1] = QObject::connect(worker, &installer::logic::worker::finish, [this] { ++ended; });
    connections[2] = QObject::connect(worker, &installer::logic::worker::error, [this] { ++ended; });
  }
  // The lambdas capture this and have no receiver object that would end the connections for them.
  // Left connected, they would write into a destroyed counter at the next signal.
  ~chain_counter() {
    for (const auto& c : connections) QObject::disconnect(c);
  }
  // Waits until every chain started has reported an end.
  bool wait_for_end(int ms = 30000) {
    // A finish and an error both count as an end, so an install that fails on the test machine
    // satisfies the wait too. False means the time ran out.
    return ui_test::wait_until([this] { return started > 0 && ended > 0; }, ms);
  }
  int started = 0;
  int ended = 0;
  bool on_progress_page_at_start = false;

 private:
  QMetaObject::Connection connections[3];
};

class window_test : public ui_test::window_fixture {};

TEST_F(window_test, page_two_shows_the_error_page_with_code_zero) {
  main_window window(2, false);
  auto* page = qobject_cast<installer::ui::error_page*>(current_page(window));
  ASSERT_NE(page, nullptr);
  // No error was reported to this window, so the code shown is 0.
  EXPECT_EQ(page->findChild<QLabel*>("error_page_error_code")->text(), "Error code: 0. ");
}

TEST_F(window_test, equal_errors_give_one_log_line) {
  main_window window(0, false);
  window.show();
  // The log may already hold lines from before this point, so only those after this count are
  // compared.
  const int before = ui_test::log_lines().size();
  window.on_error(installer::error(8, "set registry value: x"));
  window.on_error(installer::error(8, "set registry value: x"));
  QStringList added = ui_test::log_lines().mid(before);
  EXPECT_EQ(added, QStringList{"ERROR code: 8."});

  // A different code is logged again: only the repeated error was dropped. The log line carries
  // the code alone, not the text passed with it.
  window.on_error(installer::error(10, "create registry key: y"));
  added = ui_test::log_lines().mid(before);
  EXPECT_EQ(added, (QStringList{"ERROR code: 8.", "ERROR code: 10."}));
  // The page keeps the first error.
  auto* page = qobject_cast<installer::ui::error_page*>(current_page(window));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->findChild<QLabel*>("error_page_error_code")->text(), "Error code: 8. ");

  // An earlier error decides the outcome: the finish is logged as a failure, yet the window still
  // closes.
  window.on_finish();
  EXPECT_EQ(ui_test::log_lines().last(), "Failed installation");
  EXPECT_FALSE(window.isVisible());
}

TEST_F(window_test, finish_without_error_logs_success_and_closes) {
  main_window window(0, false);
  window.show();
  window.on_finish();
  EXPECT_EQ(ui_test::log_lines().last(), "Ok. Finished installation.");
  EXPECT_FALSE(window.isVisible());
}

TEST_F(window_test, error_page_close_button_closes_the_window) {
  main_window window(0, false);
  window.show();
  window.on_error(installer::error(12, "get special folder"));
  auto* page = qobject_cast<installer::ui::error_page*>(current_page(window));
  ASSERT_NE(page, nullptr);
  page->findChild<QPushButton*>("custom_button")->click();
  EXPECT_TRUE(window.isVisible());  // queued: after the click's event
  EXPECT_TRUE(ui_test::wait_until([&] { return !window.isVisible(); }, 1000));
}

TEST_F(window_test, autoinstall_shows_progress_page_after_500_ms) {
  // Started before the window is built, so it never reads less than the window's own timer has
  // run. A reading below 450 therefore proves that the 500 ms are not over and the start page must
  // still be there.
  QElapsedTimer since_construction;
  since_construction.start();
  main_window window(0, true);
  // Declared after the window so that it is destroyed first; its lambda holds a pointer to the
  // window.
  chain_counter chains(&window);
  window.show();
  ui_test::wait_ms(300);
  if (since_construction.elapsed() < 450) {  // a loaded machine may have passed the 500 ms already
    EXPECT_NE(qobject_cast<installer::ui::start_page*>(current_page(window)), nullptr);
    EXPECT_EQ(chains.started, 0);
  }
  EXPECT_TRUE(ui_test::wait_until([&] { return chains.started > 0; }, 1000));
  EXPECT_TRUE(chains.on_progress_page_at_start);
  // The worker outlives this window, so the chain is waited for rather than left to report into
  // the next test's counter.
  EXPECT_TRUE(chains.wait_for_end());
}

TEST_F(window_test, install_pressed_during_the_delay_starts_one_chain) {
  chain_counter chains;
  main_window window(0, true);
  window.show();
  ui_test::wait_ms(100);
  auto* start = qobject_cast<installer::ui::start_page*>(current_page(window));
  ASSERT_NE(start, nullptr);
  // Two clicks and a direct call all come about 100 ms in, and the window's own timer follows at
  // 500 ms. Of these four triggers only one may start a chain.
  start->findChild<QPushButton*>("custom_button")->click();
  start->findChild<QPushButton*>("custom_button")->click();
  window.on_start_install();
  // 100 ms and 700 ms make 800, well past the 500 ms of the timer, so a second start from it would
  // have been counted by now.
  ui_test::wait_ms(700);  // past the timer
  EXPECT_EQ(chains.started, 1);
  EXPECT_TRUE(chains.wait_for_end());
  // Checked again after the end, in case another chain began once the first was done.
  EXPECT_EQ(chains.started, 1);
}

TEST_F(window_test, strip_fades_out_above_the_progress_page) {
  chain_counter chains;
  main_window window(0, false);
  window.show();
  window.on_start_install();
  QLabel* overlay = nullptr;
  // Only direct children are searched, which leaves out the labels inside the pages. If there are
  // several, the last one found is taken.
  for (QLabel* label : window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) overlay = label;
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->isVisible());
  // The strip covers the bottom of the 792 x 592 window over its full width: 512 + 80 = 592.
  EXPECT_EQ(overlay->geometry(), QRect(0, 512, 792, 80));
  EXPECT_EQ(overlay->pixmap(Qt::ReturnByValue).size(), QSize(792, 80));
  // The fade needs the event loop, which runs during this wait; the label has to be hidden within
  // a second.
  EXPECT_TRUE(ui_test::wait_until([&] { return !overlay->isVisible(); }, 1000));
  EXPECT_TRUE(chains.wait_for_end());
}

// A window that did not start on the start page has no strip to fade; its
// timed start still switches to the progress page and starts one chain.
TEST_F(window_test, autostart_without_start_page_skips_the_fade) {
  for (int page : {1, 3}) {
    // Each round builds its own window and counter, and waits for the chain's end before both are
    // destroyed.
    main_window window(page, true);
    chain_counter chains(&window);
    window.show();
    EXPECT_TRUE(ui_test::wait_until([&] { return chains.started > 0; }, 1500)) << page;
    EXPECT_TRUE(chains.on_progress_page_at_start) << page;
    // The search finds hidden labels as well, so an empty result means that no strip label is
    // left, not just that it is invisible.
    EXPECT_TRUE(window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) << page;
    EXPECT_TRUE(chains.wait_for_end()) << page;
    EXPECT_EQ(chains.started, 1) << page;
  }
}

TEST_F(window_test, white_background_and_translated_title) {
  main_window window(0, false);
  window.show();
  const QImage picture = window.grab().toImage();
  // Left of the feature lines, below the logo: the window's own background.
  EXPECT_EQ(picture.pixelColor(20, 420), QColor(Qt::white));
  EXPECT_FALSE(window.windowTitle().isEmpty());
  EXPECT_EQ(window.size(), QSize(792, 592));
}

}  // namespace

namespace {

TEST_F(window_test, window_mode_opens_the_start_page_with_the_icon) {
  std::unique_ptr<main_window> slot;
  // The window is handed back through the caller's pointer, which owns it and destroys it at the
  // end of the test.
  installer::ui::open_main_window(slot, false);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->isVisible());
  EXPECT_NE(qobject_cast<installer::ui::start_page*>(current_page(*slot)), nullptr);
  // The icon has to offer nine separate sizes; losing one of its images lowers this count.
  EXPECT_EQ(slot->windowIcon().availableSizes().size(), 9);
}

}  // namespace
