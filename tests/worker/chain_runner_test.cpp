// The worker's machinery with steps of the test's own: how each kind of
// continuation treats a result, where the steps run, and the watcher's life.

#include <QMetaMethod>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <mutex>
#include <set>

#include "installer/logic/worker.h"
#include "tests/worker/signal_recorder.h"

namespace {

using installer::logic::chain;
using installer::logic::chain_link;
using installer::logic::continuation_kind;
using installer::logic::get_worker;
using strings = std::vector<std::string>;

constexpr auto testing = continuation_kind::testing;
constexpr auto going_on = continuation_kind::going_on;
constexpr auto finishing = continuation_kind::finishing;

// A step that records that it ran and returns `code`.
installer::logic::step_function step(std::vector<int>* ran, int id, int code = 0) {
  // Steps run on pool threads, so the list is written under a lock. The static mutex belongs to
  // the lambda's type and is therefore shared by the steps made here, whichever list they write
  // to. The list is held by pointer and must outlive the chain, which is why tests wait for the
  // end before reading it.
  return [ran, id, code] {
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    ran->push_back(id);
    return code == 0 ? installer::error() : installer::error(code, "failed " + QString::number(id));
  };
}

// Each link's number is what the worker reports once that step succeeds. finish is a separate
// signal after the last progress and not a result of reaching 100.
TEST(chain_runner, successful_steps_report_their_progress_then_finish) {
  worker_test::signal_recorder rec;
  std::vector<int> ran;
  get_worker()->run_chain({{step(&ran, 1), 20, testing}, {step(&ran, 2), 30, testing}, {step(&ran, 3), 100, testing}});
  rec.wait_for_end();
  EXPECT_EQ(rec.events, (strings{"progress 20", "progress 30", "progress 100", "finish"}));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// Step 2 fails with code 7 in each row and its progress of 40 is never reported. With testing the
// chain stops, the error is emitted a second time and finish does not come. With going_on step 3
// still runs and the chain finishes normally. With finishing step 3 is skipped, but finish is
// emitted after the single error.
TEST(chain_runner, each_kind_treats_a_failure_as_its_own) {
  struct row {
    const char* name;
    continuation_kind kind;
    strings expected;
    std::vector<int> ran;
  };
  const row rows[] = {
      {"testing", testing, {"progress 20", "error 7", "error 7"}, {1, 2}},
      {"going on", going_on, {"progress 20", "error 7", "progress 100", "finish"}, {1, 2, 3}},
      {"finishing", finishing, {"progress 20", "error 7", "finish"}, {1, 2}},
  };
  for (const row& r : rows) {
    worker_test::signal_recorder rec;
    std::vector<int> ran;
    get_worker()->run_chain({{step(&ran, 1), 20, testing}, {step(&ran, 2, 7), 40, r.kind}, {step(&ran, 3), 100, testing}});
    rec.wait_for_end();
    EXPECT_EQ(rec.events, r.expected) << r.name;
    EXPECT_EQ(ran, r.ran) << r.name;
    // Calling front() on an empty vector is undefined, so the test stops here if no error text was
    // recorded.
    ASSERT_FALSE(rec.error_texts.empty()) << r.name;
    EXPECT_EQ(rec.error_texts.front(), "failed 2") << r.name;
  }
}

// The kind decides even when the step succeeds: finish follows the first step, and the second
// neither runs nor reports its 50.
TEST(chain_runner, a_finishing_step_ends_the_chain_after_success_too) {
  worker_test::signal_recorder rec;
  std::vector<int> ran;
  get_worker()->run_chain({{step(&ran, 1), 100, finishing}, {step(&ran, 2), 50, testing}});
  rec.wait_for_end();
  EXPECT_EQ(rec.events, (strings{"progress 100", "finish"}));
  EXPECT_EQ(ran, (std::vector<int>{1}));
}

// The hook writes its note into the same list as the signals, so the list shows its exact place.
// "hook ran=1" means that step 1 had been recorded and step 2 had not. As it runs on the main
// thread, a hook may touch widgets, which a step must not do.
TEST(chain_runner, a_hook_runs_on_the_main_thread_after_the_previous_step_and_before_its_own) {
  worker_test::signal_recorder rec;
  std::vector<int> ran;
  QThread* hook_thread = nullptr;
  chain links{{step(&ran, 1), 20, testing}, {step(&ran, 2), 40, testing}};
  links[1].before = [&] {
    hook_thread = QThread::currentThread();
    rec.note("hook ran=" + std::to_string(ran.size()));
  };
  get_worker()->run_chain(std::move(links));
  rec.wait_for_end();
  EXPECT_EQ(rec.events, (strings{"progress 20", "hook ran=1", "progress 40", "finish"}));
  EXPECT_EQ(hook_thread, QThread::currentThread());
}

// A hook belongs to its own step and is called only when the chain gets there, not when the chain
// is set up. The two errors are those of a failed testing step.
TEST(chain_runner, a_hook_after_a_failed_testing_step_never_runs) {
  worker_test::signal_recorder rec;
  std::vector<int> ran;
  bool hooked = false;
  chain links{{step(&ran, 1, 5), 20, testing}, {step(&ran, 2), 40, testing}};
  links[1].before = [&] { hooked = true; };
  get_worker()->run_chain(std::move(links));
  rec.wait_for_end();
  EXPECT_FALSE(hooked);
  EXPECT_EQ(rec.events, (strings{"error 5", "error 5"}));
}

// With an end action the first chain emits no finish, so the one finish comes from the second
// chain and wait_for_end covers both. run_chain may be called again from inside the action, and
// the new chain has no end action of its own.
TEST(chain_runner, the_end_action_replaces_finish_and_may_start_another_chain) {
  worker_test::signal_recorder rec;
  std::vector<int> ran;
  get_worker()->run_chain({{step(&ran, 1), 40, testing}}, [&] {
    rec.note("branch");
    get_worker()->run_chain({{step(&ran, 2), 100, testing}});
  });
  rec.wait_for_end();
  EXPECT_EQ(rec.events, (strings{"progress 40", "branch", "progress 100", "finish"}));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(chain_runner, steps_run_one_at_a_time_on_pool_threads) {
  worker_test::signal_recorder rec;
  std::atomic<int> in_flight{0};
  std::atomic<int> most{0};
  std::mutex guard;
  std::set<QThread*> threads;
  // Counts the steps inside this function at the same moment and keeps the highest count seen,
  // which stays at 1 as long as no two overlap.
  auto slow = [&] {
    int now = ++in_flight;
    int seen = most.load();
    // A failed exchange loads the current maximum into seen, so the loop ends when another thread
    // has already stored a value at least as high. Two overlapping steps would give now = 2
    // against seen = 1 and store 2.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // The pause keeps the step inside the counted stretch long enough for an overlapping one to be
    // noticed.
    QThread::msleep(20);
    {
      std::lock_guard<std::mutex> lock(guard);
      threads.insert(QThread::currentThread());
    }
    --in_flight;
    return installer::error();
  };
  chain links;
  for (int i = 0; i < 6; ++i) links.push_back({slow, 10 * i, going_on});
  get_worker()->run_chain(std::move(links));
  rec.wait_for_end();
  EXPECT_TRUE(rec.finished);
  EXPECT_EQ(most.load(), 1);
  // A step on the main thread would block the event loop, and with it the window, for as long as
  // it ran.
  EXPECT_EQ(threads.count(QThread::currentThread()), 0u);
}

// A stack overflow in a step must still reach the crash handler, which runs
// on the thread's alternate signal stack.
TEST(run_step, steps_run_with_an_alternate_signal_stack) {
  worker_test::signal_recorder rec;
  // Written on pool threads and read on this one, hence atomic.
  std::atomic<std::size_t> size{0};
  std::atomic<bool> enabled{false};
  chain links;
  for (int i = 0; i < 3; ++i)
    links.push_back({[&] {
                       stack_t current{};
                       // With a null first argument sigaltstack changes nothing and only reports
                       // the calling thread's alternate stack. It has to be asked inside the step,
                       // because each thread has its own. SS_DISABLE means that the thread has
                       // none.
                       if (::sigaltstack(nullptr, &current) == 0) {
                         enabled = !(current.ss_flags & SS_DISABLE);
                         size = current.ss_size;
                       }
                       return installer::error();
                     },
                     10 * i, going_on});
  get_worker()->run_chain(std::move(links));
  rec.wait_for_end();
  EXPECT_TRUE(enabled.load());
  // At least 64 KiB, that is 65536 bytes, must be there for the handler.
  EXPECT_GE(size.load(), 64u * 1024);
}

// A failed step emits error in place of its progress, so 70 does not appear. The continuation
// receives the same code and text. Used alone, run_step emits the error once; the second one seen
// in a chain comes with the testing kind.
TEST(run_step, reports_the_result_and_hands_it_to_the_continuation) {
  worker_test::signal_recorder rec;
  // No step returns -1 here, so this value would show that the continuation never ran.
  int seen_code = -1;
  QString seen_text;
  get_worker()->run_step([] { return installer::error(installer::error_code::move_file, "move file: a b"); },
                         [&](installer::error& e) {
                           seen_code = e.code();
                           seen_text = e.text();
                         },
                         70);
  worker_test::settle();
  EXPECT_EQ(rec.events, (strings{"error 27"}));
  EXPECT_EQ(seen_code, 27);
  EXPECT_EQ(seen_text, "move file: a b");
}

// run_step alone never emits finish, so the test lets the events settle instead of waiting for an
// end.
TEST(run_step, with_the_empty_continuation_reports_progress_and_nothing_more) {
  worker_test::signal_recorder rec;
  get_worker()->run_step([] { return installer::error(); }, installer::logic::empty_continuation, 55);
  worker_test::settle();
  EXPECT_EQ(rec.events, (strings{"progress 55"}));
}

TEST(run_step, a_step_done_before_its_watcher_has_the_future_still_completes) {
  // The step returns at once, usually before setFuture is called.
  for (int i = 0; i < 20; ++i) {
    worker_test::signal_recorder rec;
    get_worker()->run_step([] { return installer::error(); }, {}, i);
    worker_test::settle();
    EXPECT_EQ(rec.events, (strings{"progress " + std::to_string(i)}));
  }
}

TEST(reset_watcher, abandons_the_step_in_flight) {
  worker_test::signal_recorder rec;
  // Holds the step in flight until the watcher has been reset; otherwise it could finish first and
  // the test would prove nothing.
  std::atomic<bool> release{false};
  bool continued = false;
  get_worker()->run_step(
      [&] {
        while (!release) QThread::msleep(1);
        return installer::error();
      },
      [&](installer::error&) { continued = true; }, 40);
  // The step itself is not cancelled and goes on looping until release is set. Only its result is
  // dropped: neither the progress of 40 nor the continuation arrives.
  get_worker()->reset_watcher();
  release = true;
  worker_test::settle();
  EXPECT_TRUE(rec.events.empty());
  EXPECT_FALSE(continued);
  // The worker goes on normally with the next step.
  get_worker()->run_step([] { return installer::error(); }, {}, 60);
  worker_test::settle();
  EXPECT_EQ(rec.events, (strings{"progress 60"}));
}

// Without a parent, no other QObject deletes the worker. Its thread is the one the tests run on,
// so its signals can be emitted from here and reach the pages directly.
TEST(worker, is_one_object_built_before_main_without_parent) {
  ASSERT_NE(get_worker(), nullptr);
  EXPECT_EQ(get_worker(), get_worker());
  EXPECT_EQ(get_worker()->parent(), nullptr);
  EXPECT_EQ(get_worker()->thread(), QThread::currentThread());
}

// methodOffset() skips the methods inherited from QObject, so the count of 4 also rules out slots
// and invokable methods in the worker's own class. Method indexes follow the order of declaration,
// so moving a signal in the header breaks this test.
TEST(worker, declares_its_four_signals_in_order) {
  const QMetaObject* meta = get_worker()->metaObject();
  const int first = meta->methodOffset();
  ASSERT_EQ(meta->methodCount() - first, 4);
  EXPECT_EQ(meta->method(first + 0).methodSignature(), "progress(int)");
  EXPECT_EQ(meta->method(first + 1).methodSignature(), "error(installer::error)");
  EXPECT_EQ(meta->method(first + 2).methodSignature(), "select_account()");
  EXPECT_EQ(meta->method(first + 3).methodSignature(), "finish()");
}

}  // namespace
