/*
 * Writer threads claim runs of entries through a shared counter while the caller collects outcomes
 * through result(). The end bound only moves down, so after a failure the entries before it are
 * still written. The caller must take results in ascending order and stop at the first failure:
 * entries past the bound can stay pending, and waiting for one of those would never return.
 */
#include "installer/logic/staging_files.h"

#include <algorithm>

#include "installer/logic/file_helpers.h"
#include "platform/files/files.h"
#include "platform/system/scoped_handle.h"

namespace installer::logic {

installer::error write_staging_file(const unpack_entry& entry) {
  HANDLE created = CreateFileW(native_path(entry.staging_file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return {error_code::open_file_for_write, "open file: " + entry.staging_file};
  scoped_handle out(created);
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(entry.file->size);
  if (!WriteFile(out.get(), entry.file->data, size, &written, nullptr) || written != size)
    return {error_code::write_file, "write file: " + entry.destination};
  return {};
}

staging_writer::staging_writer(const std::vector<unpack_entry>& entries, std::size_t count)
    : entries_(entries), count_(count), end_(count), states_(count), errors_(count) {
  const std::size_t threads = thread_count_for(count);
  // Runs short enough to share the work out, long enough that the writers
  // work in different folders rather than all in one at once.
  run_length_ = std::clamp<std::size_t>(count / (threads * 8), 1, 64);
  threads_.start(threads, [this] { write_runs(); });
}

staging_writer::~staging_writer() {
  stop_before(0);
  threads_.join();
}

void staging_writer::stop_before(std::size_t end) {
  std::size_t current = end_.load();
  while (end < current && !end_.compare_exchange_weak(current, end)) {
  }
}

void staging_writer::write_runs() {
  // Rounds up to count a short last run: 100 entries on 4 threads give a run length of 3 and 34
  // runs, the last holding only entry 99.
  const std::size_t runs = (count_ + run_length_ - 1) / run_length_;
  for (std::size_t run = next_run_++; run < runs; run = next_run_++) {
    const std::size_t end = std::min(count_, (run + 1) * run_length_);
    for (std::size_t i = run * run_length_; i < end && i < end_.load(); ++i) {
      if (entries_[i].written_in_order) continue;
      installer::error e = write_staging_file(entries_[i]);
      const bool ok = e.is_ok();
      if (!ok) {
        errors_[i] = std::move(e);
        stop_before(i + 1);
      }
      // Stored after the error, so a reader that sees failed finds errors_[i] complete.
      states_[i].store(ok ? written : failed);
      if (waiting_.load()) {
        // The lock keeps the notification from falling between the caller's check and its sleep.
        std::lock_guard<std::mutex> guard(wait_lock_);
        done_.notify_all();
      }
    }
  }
}

installer::error staging_writer::result(std::size_t i) {
  if (states_[i].load() == pending) {
    std::unique_lock<std::mutex> guard(wait_lock_);
    // Set before the state is checked again: either the writer sees this flag and notifies, or the
    // check sees the new state.
    waiting_.store(true);
    done_.wait(guard, [&] { return states_[i].load() != pending; });
    waiting_.store(false);
  }
  return states_[i].load() == failed ? errors_[i] : installer::error{};
}

}  // namespace installer::logic
