/*
 * Reports an installation error off the calling thread: report_error_statistics queues a SendTask
 * holding its own copy of the code and text, and its run on a pool thread has send_stat_report
 * build the body and post it.
 */
#include "installer/statistics/send_task.h"

#include <QThreadPool>

#include "installer/statistics/stat_body.h"
#include "installer/statistics/stat_post.h"
#include "platform/crash/crash_hooks.h"

namespace installer::statisctics {

SendTask::SendTask(const installer::error& error, std::int64_t start_time)
    : data(std::make_unique<send_task_data>(send_task_data{error.code(), error.text(), start_time})) {}

SendTask::~SendTask() = default;

void SendTask::run() {
  platform::crash::prepare_thread();
  send_stat_report(*data);
}

void send_stat_report(const send_task_data& data) {
  const std::string body = make_stat_body(data);
  // The result also carries the HTTP status in its high half, hence the mask below.
  const std::int64_t result = post_stat(body.data(), static_cast<int>(body.size()));
  // A certificate problem may pass (a store read at the wrong moment): one more try.
  if (is_certificate_error(static_cast<int>(result & 0xFFFFFFFF))) post_stat(body.data(), static_cast<int>(body.size()));
}

void report_error_statistics::operator()(const installer::error& error) const {
  if (error.code() == 0) return;
  // The pool deletes the task after run, QRunnable's default, so nothing here keeps the pointer.
  QThreadPool::globalInstance()->start(new SendTask(error, start_time_), 0);
}

}  // namespace installer::statisctics
