#pragma once
// The one place where the installer's own worker threads start (the archive
// decoder's and the staging writers'), so that whatever every such thread
// must do first lives here.

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace installer::logic {

// Threads for `jobs` independent jobs: one per core, no more than jobs, at
// least one.
std::size_t thread_count_for(std::size_t jobs);

// Threads that run one function each; joined by join() or the destructor.
class worker_threads {
 public:
  worker_threads() = default;
  worker_threads(const worker_threads&) = delete;
  worker_threads& operator=(const worker_threads&) = delete;
  ~worker_threads() { join(); }

  // Starts `count` threads that each run `work`.
  void start(std::size_t count, const std::function<void()>& work);
  void join();

 private:
  std::vector<std::thread> threads_;
};

// Runs `work` on `threads` threads at once, the calling thread being one of
// them, and returns when every one has returned.
void run_on_threads(std::size_t threads, const std::function<void()>& work);

}  // namespace installer::logic
