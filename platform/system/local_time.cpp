/*
 * Maps two Windows time calls onto localtime_r and timegm, adding checks for null pointers.
 */
#include "platform/system/local_time.h"

#include <cerrno>

int localtime_s(std::tm* result, const std::time_t* time) {
  if (!result) return EINVAL;
  if (!time || !::localtime_r(time, result)) {
    *result = std::tm{};
    return EINVAL;
  }
  return 0;
}

std::time_t _mkgmtime(std::tm* time) { return time ? ::timegm(time) : -1; }
