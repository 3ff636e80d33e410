#pragma once
// What one statistics event reports: the failed step's code and text, and
// when the run started.

#include <QString>

#include <cstdint>

namespace installer::statisctics {

struct send_task_data {
  int code = 0;
  QString text;
  std::int64_t start_time = 0;  // when main started: 100 ns ticks since 1970
};

}  // namespace installer::statisctics
