#pragma once
// One statistics event: built, posted over HTTPS on a thread of the global
// pool, posted once more after a certificate error.

#include <QRunnable>

#include <cstdint>
#include <memory>

#include "installer/logic/error.h"
#include "installer/statistics/send_task_data.h"

namespace installer::statisctics {

class SendTask : public QRunnable {
 public:
  SendTask(const installer::error& error, std::int64_t start_time);
  void run() override;
  ~SendTask() override;

 private:
  std::unique_ptr<send_task_data> data;
};

// The task's work as a free function.
void send_stat_report(const send_task_data& data);

// The worker's error receiver: starts one task for every error whose code is not 0.
class report_error_statistics {
 public:
  explicit report_error_statistics(std::int64_t start_time) : start_time_(start_time) {}
  void operator()(const installer::error& error) const;

 private:
  std::int64_t start_time_;
};

}  // namespace installer::statisctics
