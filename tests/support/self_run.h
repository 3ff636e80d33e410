#pragma once
// Runs the test executable itself again on some of its tests, in a changed
// environment, to see how those tests end there.

#include <map>
#include <string>

namespace zintra_test {

// Runs this test executable on the tests that `filter` selects, with
// `changes` to the environment (an empty value removes the variable), its
// output discarded so that the child's verdict is not read as this test's,
// and its report written as JSON to `report`. The exit code, -1 on a signal,
// -2 when it did not start.
int run_self(const std::string& filter, const std::string& report, const std::map<std::string, std::string>& changes);

}  // namespace zintra_test
