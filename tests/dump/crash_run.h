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

// Runs program with its test-only crash switch and kind; once `ready` exists,
// sends it `first` (when not 0), then, once `burst_from` exists (at once when
// empty), the `burst` signals over and over until it ends (at most 20 s).
run_result run_storm(const std::string& program, const std::string& kind, const std::string& ready, int first,
                     const std::vector<int>& burst, const std::string& burst_from,
                     std::map<std::string, std::string> env);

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

// dump_syms of a program into <folder>/<name>/<id>/<name>.sym, where the
// stack walkers look; the MODULE line's identifier, empty on failure.
std::string write_symbols(const std::string& tools, const std::string& program, const std::string& folder);

// What minidump_dump reports about one module (by the file name of its code file).
struct module_ids {
  std::string debug_file, debug_identifier, code_identifier;
};
module_ids module_of(const std::string& minidump_dump_output, const std::string& file_name);
// The name that the thread name list gives the thread of the exception
// stream; empty when there is none.
std::string crashing_thread_name(const std::string& minidump_dump_output);
// The first `count` frames of the crashed thread in minidump_stackwalk's report.
std::string crashed_frames(const std::string& stackwalk_output, int count);

}  // namespace dump_test
