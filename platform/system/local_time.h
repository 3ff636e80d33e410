#pragma once
// The C runtime's time conversions of Windows: the local time of a moment, and
// the moment that a broken-down time names when read as UTC.

#include <ctime>

// The local time of `*time` into `*result`: 0, or EINVAL (result cleared) for
// a null pointer or a time that cannot be converted.
int localtime_s(std::tm* result, const std::time_t* time);

// The moment of `*time` read as UTC (the fields are normalised in place); -1
// when it cannot be represented.
std::time_t _mkgmtime(std::tm* time);
