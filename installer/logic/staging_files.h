#pragma once
// The staging files of one unpacking, written on several threads once the
// whole payload is decoded, while the calling thread moves them into place
// one by one in map order.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "installer/logic/error.h"
#include "installer/logic/pack_file.h"
#include "installer/logic/parallel_work.h"

namespace installer::logic {

// One archive entry on its way into place.
struct unpack_entry {
  QString destination;   // target + "/" + name
  QString staging_file;  // staging folder + "/" + name
  const pack_file* file = nullptr;
  // Its staging file is the one of an earlier entry (names that meet after
  // the messenger's rename): written just before its own move, in order.
  bool written_in_order = false;
};

// Creates and fills one staging file: code 3 "open file: " + staging file,
// code 4 "write file: " + destination.
installer::error write_staging_file(const unpack_entry& entry);

// Writes the staging files of entries[0, count) that are not written in
// order, on up to one thread per core, taking runs of entries in map order.
// A failed write stops the writers after its entry; so does the writer's
// end. Each entry's result is written by its writer only and read by the
// calling thread after the entry is done.
class staging_writer {
 public:
  staging_writer(const std::vector<unpack_entry>& entries, std::size_t count);
  staging_writer(const staging_writer&) = delete;
  staging_writer& operator=(const staging_writer&) = delete;
  // Stops the writers at their current entries and waits for them.
  ~staging_writer();

  // Waits until entry i (< count, not written in order) is written or has
  // failed; its result.
  installer::error result(std::size_t i);

 private:
  enum state : unsigned char { pending, written, failed };
  void write_runs();
  void stop_before(std::size_t end);

  const std::vector<unpack_entry>& entries_;
  const std::size_t count_;
  std::size_t run_length_ = 1;
  std::atomic<std::size_t> next_run_{0};
  std::atomic<std::size_t> end_;  // entries from here on are not written
  std::vector<std::atomic<unsigned char>> states_;
  std::vector<installer::error> errors_;  // of failed entries
  std::mutex wait_lock_;
  std::condition_variable done_;
  std::atomic<bool> waiting_{false};
  worker_threads threads_;  // last: started when everything above is set up
};

}  // namespace installer::logic
