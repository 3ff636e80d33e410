#pragma once
// A program that the cleanup tests start: it writes its arguments and working
// folder, one per line, to "<profile root>/<name>.record" and ends, or sleeps
// first when its first argument is "--sleep". Both the probe executable and
// the test executable's own temporary copies use it.

#include <string>
#include <vector>

namespace cleanup_test {

// Writes the record of this process (argv[0] excluded) under `name`.
void write_record(const std::string& name, int argc, char** argv);

struct record {
  std::vector<std::string> arguments;
  std::string folder;
  int pid = 0;
};
// Waits up to five seconds for the record `name`; false when none came.
bool wait_for_record(const std::string& name, record& out);

}  // namespace cleanup_test
