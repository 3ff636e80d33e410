// Cases that wait out the 10 and 12 second limits. The limits are coarse
// timers, which may fire up to 5% early.

#include <QElapsedTimer>

#include "installer/logic/close_running.h"
#include "platform/system/fault_injection.h"
#include "tests/close_running/messenger_fixture.h"

namespace {

using namespace installer::logic;

class close_running_slow_test : public zintra_test::messenger_fixture {};

// The conversation itself only reports 23 and leaves the process running; ending it is the step's
// work, as the next test shows.
TEST_F(close_running_slow_test, messenger_that_confirms_but_keeps_running_is_terminated_after_12_s) {
  QProcess* messenger = start({"--keep-running"});
  ASSERT_NE(messenger, nullptr);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(on_pool([] { return request_process_id(false); }), 23);
  // 12 s less 5% is 11.4 s, and the bound sits 100 ms below that.
  EXPECT_GE(clock.elapsed(), 11300);
  EXPECT_LE(clock.elapsed(), 14000);
  EXPECT_TRUE(still_running(messenger));
}

TEST_F(close_running_slow_test, step_terminates_a_messenger_that_confirms_but_keeps_running) {
  QProcess* messenger = start({"--keep-running"});
  ASSERT_NE(messenger, nullptr);
  QElapsedTimer clock;
  clock.start();
  // The step runs into the same 12 s wait, then kills the messenger and still reports success.
  EXPECT_EQ(on_pool(close_running_instance).code(), 0);
  EXPECT_GE(clock.elapsed(), 11300);
  EXPECT_TRUE(killed(messenger));
}

TEST_F(close_running_slow_test, stricter_variant_terminates_after_waiting_10_s) {
  // With neither semaphore nor pipe the messenger cannot be asked to close, yet this variant still
  // finds and ends it.
  QProcess* messenger = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(on_pool(terminate_installed_processes).code(), 0);
  EXPECT_GE(clock.elapsed(), 9900);
  EXPECT_TRUE(killed(messenger));
}

TEST_F(close_running_slow_test, stricter_variant_reports_25_for_a_process_that_outlives_both_waits) {
  QProcess* messenger = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  // The fault makes termination fail, so the process survives the wait before it and the one after
  // it, and the step gives 25 with no text.
  platform::fault::arm("TerminateProcess");
  const installer::error result = on_pool(terminate_installed_processes);
  EXPECT_EQ(result.code(), 25);
  EXPECT_TRUE(result.text().isEmpty());
  EXPECT_TRUE(still_running(messenger));
}

}  // namespace
