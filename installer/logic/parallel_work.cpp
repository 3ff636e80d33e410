/*
 * Starts, counts and joins worker threads, with the calling thread taking a share of the work in
 * run_on_threads.
 */
#include "installer/logic/parallel_work.h"

#include <algorithm>

#include "platform/crash/crash_hooks.h"

namespace installer::logic {

std::size_t thread_count_for(std::size_t jobs) {
  // hardware_concurrency may return 0, which counts as one core. With 8 cores, 3 jobs give 3
  // threads and 0 jobs give 1.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min(cores, jobs));
}

void worker_threads::start(std::size_t count, const std::function<void()>& work) {
  // Each thread gets its own crash stack before it runs installer code.
  for (std::size_t t = 0; t < count; ++t)
    threads_.emplace_back([work] {
      platform::crash::prepare_thread();
      work();
    });
}

void worker_threads::join() {
  for (auto& t : threads_) t.join();
  threads_.clear();
}

void run_on_threads(std::size_t threads, const std::function<void()>& work) {
  worker_threads others;
  if (threads > 1) others.start(threads - 1, work);
  // The destructor of others joins the remaining threads after the caller's own share, also when
  // that share throws.
  work();
}

}  // namespace installer::logic
