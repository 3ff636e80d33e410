// The windowless modes' handlers on chains of the test's own: the event loop's
// result, the install log's lines, and the window of the account choice.
//
// The handlers stay connected and the log is closed by the first error for
// the rest of the process, so one case walks through the outcomes in order.

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "installer/logic/install_log.h"
#include "installer/ui/console_handlers.h"
#include "installer/ui/main_window.h"
#include "installer/logic/worker.h"
#include "tests/e2e/e2e_support.h"

namespace {

using installer::logic::chain;
using installer::logic::continuation_kind;
using installer::logic::get_worker;
using strings = std::vector<std::string>;

installer::logic::step_function result_of(int code, const char* text = "") {
  return [code, text] { return installer::error(code, text); };
}

// Runs a chain under the console handlers; the result of the event loop.
int run_under_console(chain links) {
  QTimer::singleShot(0, [&] { get_worker()->run_chain(std::move(links)); });
  QTimer::singleShot(20000, [] { QCoreApplication::exit(-100); });
  return QApplication::exec();
}

class console_handlers : public zintra_test::profile_fixture {};

TEST_F(console_handlers, end_the_event_loop_with_the_outcome_and_log_it) {
  std::unique_ptr<installer::ui::main_window> window_slot;
  auto* app = static_cast<QApplication*>(QCoreApplication::instance());
  installer::ui::connect_console_handlers(window_slot, *app, false);

  // Success: "ok" and 0.
  EXPECT_EQ(run_under_console({{result_of(0), 50, continuation_kind::testing}}), 0);
  EXPECT_EQ(e2e::all_log_lines(root()), (strings{"ok"}));

  // A failure under a testing continuation: its text once, its code.
  EXPECT_EQ(run_under_console({{result_of(7, "open registry key: Software"), 50, continuation_kind::testing}}), 7);
  EXPECT_EQ(e2e::all_log_lines(root()), (strings{"ok", "open registry key: Software"}));

  // A chain that goes on after a failure and finishes before the event loop
  // has returned still ends with the failure's code, and nothing more is logged.
  EXPECT_EQ(run_under_console({{result_of(16, "get temp folder"), 100, continuation_kind::going_on}}), 7);
  EXPECT_EQ(e2e::all_log_lines(root()), (strings{"ok", "open registry key: Software"}));
  EXPECT_EQ(window_slot, nullptr);

  // The account choice opens the window with no page, held by the slot.
  emit get_worker()->select_account();
  ASSERT_NE(window_slot, nullptr);
  EXPECT_TRUE(window_slot->isVisible());
  EXPECT_FALSE(window_slot->windowIcon().isNull());
  EXPECT_FALSE(app->styleSheet().isEmpty());
  window_slot.reset();
}

}  // namespace
