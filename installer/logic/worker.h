#pragma once
// The worker: runs the installer's work as chains of installation steps, one
// step at a time on Qt's global thread pool, and reports each step's result on
// the main thread through its signals. One instance per process (get_worker).

#include <QFutureWatcher>
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "installer/logic/error.h"

class scoped_handle;

namespace installer::logic {

// An installation step: no arguments, returns its result.
using step_function = std::function<installer::error()>;
// Called on the main thread with the result of the step just finished.
using chain_continuation = std::function<void(installer::error&)>;

// What the continuation of a step does with the step's result.
enum class continuation_kind {
  testing,    // a failure: emit error again and end the chain; else go on
  going_on,   // go on whatever the step returned
  finishing,  // emit finish whatever the step returned
};

// One step of a chain: the step, the progress value emitted when it
// succeeded, its continuation's kind, and an action run on the main thread
// just before the step starts (may be empty).
struct chain_link {
  chain_link(step_function step, int progress, continuation_kind after, std::function<void()> before = {})
      : step(std::move(step)), progress(progress), after(after), before(std::move(before)) {}

  step_function step;
  int progress;
  continuation_kind after;
  std::function<void()> before;
};
using chain = std::vector<chain_link>;

class worker : public QObject {
  Q_OBJECT

 public:
  worker();
  ~worker() override;

  // The five chains. A chain starter emits the chain's start value (where it
  // has one) and returns once the first step has been started.
  void install_chain();
  void update_chain();
  // Closes the single-instance semaphore held by `single_instance` after the
  // shortcuts were created and before the messenger is started.
  void update_final_chain(scoped_handle* single_instance);
  // Releases `single_instance` (when given) before the temporary copy of the
  // installer is started, so that the copy passes its own guard.
  void uninstall_chain(scoped_handle* single_instance = nullptr);
  void launch_chain();

  // Runs one step on the global pool; on the main thread, once it returned,
  // emits error (non-zero code) or progress, then calls `next` with its result.
  void run_step(step_function step, chain_continuation next, int progress);
  // Replaces the watcher by a new idle one, releasing the old one later.
  void reset_watcher();

  // Runs the links of a chain one after another from the first; when the
  // last link's continuation goes on, `at_end` runs (default: emit finish).
  void run_chain(chain links, std::function<void()> at_end = {});

 signals:
  void progress(int value);
  void error(const installer::error& result);
  void select_account();
  void finish();

 private:
  friend struct step_finished_functor;
  using shared_chain = std::shared_ptr<const chain>;

  void run_link(shared_chain links, std::size_t index, std::function<void()> at_end);
  chain_continuation continuation_for(shared_chain links, std::size_t index, std::function<void()> at_end);
  void replace_watcher(QFutureWatcher<installer::error>* fresh);

  // The watcher of the most recently started step; null before the first.
  QFutureWatcher<installer::error>* watcher = nullptr;
};

// Connected to a step's watcher: brings the step's result to the worker.
struct step_finished_functor {
  worker* owner;
  chain_continuation next;
  int progress;
  void operator()() const;
};

// The process-wide worker.
worker* get_worker();

// A continuation that does nothing.
extern const chain_continuation empty_continuation;

}  // namespace installer::logic
