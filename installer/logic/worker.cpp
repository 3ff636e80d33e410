#include "installer/logic/worker.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "installer/logic/install_log.h"
#include "installer/logic/kept_backups.h"
#include "platform/crash/crash_hooks.h"

namespace installer::logic {

namespace {

// Built during static initialisation, before main runs.
worker global_worker;

}  // namespace

const chain_continuation empty_continuation = [](installer::error&) {};

worker* get_worker() { return &global_worker; }

worker::worker() = default;

worker::~worker() { delete watcher; }

void worker::replace_watcher(QFutureWatcher<installer::error>* fresh) {
  // The old watcher may be delivering its finished signal right now (the next
  // step is started from there), so it goes only once that has returned. Its
  // connection is cut first: only the newest step's completion reaches the
  // worker, which reads the result from its current watcher.
  if (watcher) {
    watcher->disconnect();
    watcher->deleteLater();
  }
  watcher = fresh;
}

void worker::run_step(step_function step, chain_continuation next, int progress) {
  QFuture<installer::error> future = QtConcurrent::run(QThreadPool::globalInstance(), [step = std::move(step)] {
    platform::crash::prepare_thread();
    return step();
  });
  auto* fresh = new QFutureWatcher<installer::error>();
  replace_watcher(fresh);
  connect(fresh, &QFutureWatcher<installer::error>::finished, fresh,
          step_finished_functor{this, std::move(next), progress}, Qt::DirectConnection);
  fresh->setFuture(future);
}

void worker::reset_watcher() { replace_watcher(new QFutureWatcher<installer::error>()); }

void step_finished_functor::operator()() const {
  installer::error result = owner->watcher->result();
  // Before the step's own result, which may close the log.
  for (const std::string& line : take_kept_backup_lines()) get_install_log().write_log(line);
  if (result.code() != 0)
    emit owner->error(result);
  else
    emit owner->progress(progress);
  if (next) next(result);
}

void worker::run_chain(chain links, std::function<void()> at_end) {
  if (links.empty()) return;
  if (!at_end) at_end = [this] { emit finish(); };
  run_link(std::make_shared<const chain>(std::move(links)), 0, std::move(at_end));
}

void worker::run_link(shared_chain links, std::size_t index, std::function<void()> at_end) {
  const chain_link& link = (*links)[index];
  if (link.before) link.before();
  chain_continuation next = continuation_for(links, index, at_end);
  run_step(link.step, std::move(next), link.progress);
}

chain_continuation worker::continuation_for(shared_chain links, std::size_t index, std::function<void()> at_end) {
  auto go_on = [this, links, index, at_end] {
    if (index + 1 < links->size())
      run_link(links, index + 1, at_end);
    else
      at_end();
  };
  switch ((*links)[index].after) {
    case continuation_kind::testing:
      return [this, go_on](installer::error& result) {
        if (result.code() != 0) {
          emit error(result);
          return;
        }
        go_on();
      };
    case continuation_kind::going_on:
      return [go_on](installer::error&) { go_on(); };
    case continuation_kind::finishing:
      break;
  }
  return [this](installer::error&) { emit finish(); };
}

}  // namespace installer::logic
