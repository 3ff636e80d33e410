#pragma once
// Tests that need something the build or the set-up may lack (the installer
// executable, the minidump tools): without it such a test is skipped on a
// developer's machine, but fails in CI (the environment variable CI set), so a
// green CI run never hides a test that did not run.

#include <gtest/gtest.h>

#include <cstdlib>

namespace zintra_test {

inline bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci && *ci;
}

}  // namespace zintra_test

// Ends the test (or the fixture's SetUp) when `condition` does not hold:
// skipped, or failed in CI, with `message`.
#define ZINTRA_REQUIRE(condition, message)                       \
  do {                                                           \
    if (!(condition)) {                                          \
      if (::zintra_test::in_ci()) {                              \
        GTEST_FAIL() << message << " (required in CI)";          \
      }                                                          \
      GTEST_SKIP() << message;                                   \
    }                                                            \
  } while (false)
