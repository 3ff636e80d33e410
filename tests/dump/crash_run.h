#pragma once
// Running a program that crashes, and reading what the crash left.

#include <map>
#include <string>
#include <vector>

namespace dump_test {

struct run_result {
  bool exited = false;  // false: ended by a signal
  int code = -1;        // exit code, or the signal number
};

// Runs program with the arguments and the environment changed by `env`
// (an empty value removes a variable); gives up (and kills it) after 60 s.
run_result run(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& env);

// Runs program with its test-only crash switch: "-crash_test" and
// ZINTRA_CRASH_TEST=kind, further environment changes as for run.
run_result run_crash_test(const std::string& program, const std::string& kind,
                          std::map<std::string, std::string> env = {});

// The files of a folder whose names end with `suffix`.
std::vector<std::string> files_ending(const std::string& folder, const std::string& suffix);
// Waits up to `seconds` for a path to appear (true) or to vanish (false given as `present`).
bool wait_for(const std::string& path, bool present, double seconds);
// The lines of a text, split at '\n' (a final line feed ends the last line).
std::vector<std::string> lines_of(const std::string& text);

// The folder of minidump_stackwalk and minidump_dump, empty when they are not installed.
std::string minidump_tools();
// Whether a POSIX extended regular expression matches somewhere in text
// (anchor it with ^ and $ for the whole text).
bool search(const std::string& text, const std::string& pattern);

// Runs a command line and returns its standard output.
std::string output_of(const std::string& command);

}  // namespace dump_test
