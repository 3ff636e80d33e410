// The close-running-copy steps and their channel conversation against the
// stand-in messenger running as a separate process.

#include <QElapsedTimer>
#include <QLocalServer>

#include <cstring>
#include <mutex>
#include <ostream>

#include "installer/logic/close_running.h"
#include "platform/system/fault_injection.h"
#include "tests/close_running/messenger_fixture.h"
#include "utils/pipe_name.h"

namespace {

using namespace installer::logic;

class close_running_test : public zintra_test::messenger_fixture {};

TEST_F(close_running_test, without_messenger_succeeds_at_once_without_contact_or_enumeration) {
  QLocalServer pipe;  // would see any connection attempt
  ASSERT_TRUE(pipe.listen(Utils::localServerName(Utils::pipeName(false))));
  // The watch has to be in place before the step runs, or an enumeration during the step would go
  // unseen.
  watch_enumeration();
  QElapsedTimer clock;
  clock.start();
  const installer::error result = on_pool(close_running_instance);
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(result.code(), 0);
  EXPECT_TRUE(result.text().isEmpty());
  // A connection attempted during the step would still be pending on the server, so looking
  // afterwards is enough.
  EXPECT_FALSE(pipe.waitForNewConnection(100));
  EXPECT_FALSE(enumerated());
}

TEST_F(close_running_test, empty_old_semaphore_name_leaves_a_running_messenger_alone) {
  QProcess* messenger = start({});
  ASSERT_NE(messenger, nullptr);
  watch_enumeration();
  QElapsedTimer clock;
  clock.start();
  // The messenger is the same kind that close_running_instance closes in the next test, so its
  // survival here comes from the step called.
  EXPECT_EQ(on_pool(close_running_old_instance).code(), 0);
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_FALSE(enumerated());
  EXPECT_TRUE(still_running(messenger));
}

TEST_F(close_running_test, messenger_that_shuts_down_on_request_is_closed_without_termination) {
  QProcess* messenger = start({});
  ASSERT_NE(messenger, nullptr);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(on_pool(close_running_instance).code(), 0);
  // The bound lies far below the 12 s after which a messenger that keeps running is terminated, so
  // a pass means that the request itself worked.
  EXPECT_LT(clock.elapsed(), 5000);
  ASSERT_TRUE(messenger->waitForFinished(2000));
  // A killed process would report CrashExit, so NormalExit shows that the messenger ended by
  // itself.
  EXPECT_EQ(messenger->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(messenger->exitCode(), 0);
}

TEST_F(close_running_test, conversation_with_a_messenger_that_ends_gives_0) {
  QProcess* messenger = start({});
  ASSERT_NE(messenger, nullptr);
  EXPECT_EQ(on_pool([] { return request_process_id(false); }), 0);
  ASSERT_TRUE(messenger->waitForFinished(2000));
  EXPECT_EQ(messenger->exitStatus(), QProcess::NormalExit);
}

// One row: the switches that the messenger starts with, the code that request_process_id must
// return, and the bounds for its duration. The suite connection_release reuses the type but
// ignores the bounds.
struct misbehaviour {
  const char* name;
  QStringList switches;
  int result;
  qint64 min_ms, max_ms;
};
// GoogleTest finds this overload by argument type and prints the row's name instead of its raw
// bytes.
void PrintTo(const misbehaviour& c, std::ostream* out) { *out << c.name; }


class misbehaving_messenger : public close_running_test, public ::testing::WithParamInterface<misbehaviour> {};

TEST_P(misbehaving_messenger, conversation_ends_with_its_code_after_the_connection_time_out) {
  QProcess* messenger = start(GetParam().switches);
  ASSERT_NE(messenger, nullptr);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(on_pool([] { return request_process_id(false); }), GetParam().result);
  EXPECT_GE(clock.elapsed(), GetParam().min_ms);
  EXPECT_LE(clock.elapsed(), GetParam().max_ms);
  EXPECT_TRUE(still_running(messenger)) << "the conversation alone never terminates";
}

// No pipe and no answer both give 20, since no process id arrives; a messenger that sends its id
// but never confirms the shutdown gets one step further and gives 21.
INSTANTIATE_TEST_SUITE_P(
    switches, misbehaving_messenger,
    ::testing::Values(misbehaviour{"serves_no_pipe", {"--no-pipe"}, 20, 1800, 4000},
                      misbehaviour{"answers_nothing", {"--no-answer"}, 20, 1800, 4000},
                      misbehaviour{"never_confirms_shutdown", {"--pid-only"}, 21, 1800, 4000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(close_running_test, messenger_that_serves_no_pipe_is_terminated) {
  QProcess* messenger = start({"--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  QElapsedTimer clock;
  clock.start();
  // The switch --no-pipe makes the conversation alone give 20; the step answers that failure by
  // killing the process and returns 0.
  EXPECT_EQ(on_pool(close_running_instance).code(), 0);
  EXPECT_GE(clock.elapsed(), 1800);
  EXPECT_TRUE(killed(messenger));
}

// The user's linked product folder: the copy started through it is found
// by the installed executable's path.
TEST_F(close_running_test, messenger_started_through_a_linked_product_folder_is_terminated) {
  move_product_folder_and_link_back();
  QProcess* messenger = start({"--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  EXPECT_EQ(on_pool(close_running_instance).code(), 0);
  EXPECT_TRUE(killed(messenger));
}

TEST_F(close_running_test, process_that_cannot_be_opened_gives_22_at_once) {
  QProcess* messenger = start({});
  ASSERT_NE(messenger, nullptr);
  // The closing bar ends the number, so that pid=12 cannot also match pid=123.
  platform::fault::arm("OpenProcess", "pid=" + std::to_string(pid_of(messenger)) + "|", 1);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(on_pool([] { return request_process_id(false); }), 22);
  // A result this early shows that no connection time-out was waited out, which takes at least 1.8
  // s in the cases above.
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_TRUE(still_running(messenger)) << "no shutdown was asked for";
}

TEST_F(close_running_test, messenger_without_semaphore_is_not_contacted) {
  QProcess* messenger = start({"--no-semaphore"});
  ASSERT_NE(messenger, nullptr);
  // The semaphore is how the step notices a messenger; without it the step succeeds and leaves the
  // process alone.
  EXPECT_EQ(on_pool(close_running_instance).code(), 0);
  EXPECT_TRUE(still_running(messenger));
}

}  // namespace

namespace {

// Counts the connections that the channel reports created and deleted.
class connection_census {
 public:
  connection_census() {
    // The pointer is set before the handler is installed, so the first message already finds its
    // census; the destructor undoes both in reverse order.
    census() = this;
    previous = qInstallMessageHandler(&connection_census::handle);
  }
  ~connection_census() {
    qInstallMessageHandler(previous);
    census() = nullptr;
  }
  int alive() const {
    // Messages can arrive from the pool thread that runs the conversation while the test thread
    // reads the counts.
    std::lock_guard<std::mutex> hold(lock);
    return created - deleted;
  }
  int total() const {
    std::lock_guard<std::mutex> hold(lock);
    return created;
  }

 private:
  // A Qt message handler is a plain function without user data, so it reaches the object through
  // this static pointer. Only one census can exist at a time.
  static connection_census*& census() {
    static connection_census* current = nullptr;
    return current;
  }
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
    connection_census* self = census();
    // Messages of other categories are dropped and not passed to the previous handler while a
    // census lives.
    if (!self || !context.category || std::strcmp(context.category, "localPeer") != 0) return;
    std::lock_guard<std::mutex> hold(self->lock);
    if (text.endsWith(" created")) ++self->created;
    if (text.endsWith(" deleted")) ++self->deleted;
  }

  mutable std::mutex lock;
  int created = 0;
  int deleted = 0;
  QtMessageHandler previous = nullptr;
};

class connection_release : public close_running_test, public ::testing::WithParamInterface<misbehaviour> {};

TEST_P(connection_release, conversation_destroys_every_connection_before_it_returns) {
  // The switch --none is a mark for this test only: no messenger is started, and the conversation
  // runs against nobody.
  if (!GetParam().switches.contains("--none")) {
    ASSERT_NE(start(GetParam().switches), nullptr);
  }
  // The census must exist before the conversation starts, or connections created earlier would be
  // missed.
  connection_census census;
  EXPECT_EQ(on_pool([] { return request_process_id(false); }), GetParam().result);
  // Without this check the next one would also pass if no message had been counted at all, as 0 -
  // 0 is 0.
  EXPECT_GT(census.total(), 0);
  EXPECT_EQ(census.alive(), 0);
}

// The time bounds are 0 because this suite does not read them.
INSTANTIATE_TEST_SUITE_P(
    messengers, connection_release,
    ::testing::Values(misbehaviour{"no_messenger", {"--none"}, 20, 0, 0},
                      misbehaviour{"ends_on_request", {}, 0, 0, 0},
                      misbehaviour{"never_confirms_shutdown", {"--pid-only"}, 21, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
