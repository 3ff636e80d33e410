/*
 * Starts a child program with an edited environment, polls it until it ends or its time is up, and
 * turns the files and tool output it leaves into values a test can compare. Each run goes through
 * spawn and then wait_for_end, which reaps the child and alone fills in the result. The parsing
 * half works on plain text: blocks cuts a listing into sections, field and hex_field read single
 * values from them, and module_of and crashing_thread_name combine these. Missing input mostly
 * yields an empty value, not an exception.
 */
#include "tests/dump/crash_run.h"

#include <signal.h>
#include <spawn.h>
#include <regex.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace dump_test {

namespace {

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // Inherited entries that env also names are dropped here, so the child never gets the same
    // variable twice. With env {CI: ""}, "CI=1" is left out and nothing replaces it.
    if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : env)
    if (!value.empty()) environment.push_back(name + "=" + value);
  std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
  // The pointers refer to the strings' own buffers, so they are collected only once environment is
  // complete; a later push_back could move the strings and leave them dangling.
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// Waits for the process, calling `meanwhile` every round; kills it after `seconds`.
template <typename F>
run_result wait_for_end(pid_t pid, double seconds, F meanwhile) {
  run_result result;
  // A failed spawn arrives as -1. It must stop here, because waitpid and kill take -1 to mean any
  // child and every process that may be signalled.
  if (pid <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  // WNOHANG returns 0 while the child still runs. Until it is reaped here its pid cannot be
  // reused, so the signals that meanwhile sends cannot reach another process.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // The result keeps its defaults, false and -1, so a timeout differs from a child that died
      // of SIGKILL by itself, which gives false and 9.
      return result;
    }
    // The callback also sets the pace: without a sleep in it this loop would spin.
    meanwhile();
  }
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

}  // namespace

run_result run(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& env) {
  return wait_for_end(spawn(program, arguments, env), 60,
                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

run_result run_storm(const std::string& program, const std::string& kind, const std::string& ready, int first,
                     const std::vector<int>& burst, const std::string& burst_from,
                     std::map<std::string, std::string> env) {
  env["ZINTRA_CRASH_TEST"] = kind;
  const pid_t pid = spawn(program, {"-crash_test"}, env);
  // With no first signal the ready file is never waited for, and the burst depends on burst_from
  // alone.
  bool sent = first == 0;
  return wait_for_end(pid, 20, [&] {
    if (!sent) {
      // Returning early keeps the burst from overtaking the first signal.
      if (!std::filesystem::exists(ready)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
      }
      ::kill(pid, first);
      sent = true;
    }
    if (burst_from.empty() || std::filesystem::exists(burst_from))
      for (int sig : burst) ::kill(pid, sig);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  });
}

run_result run_crash_test(const std::string& program, const std::string& kind,
                          std::map<std::string, std::string> env) {
  env["ZINTRA_CRASH_TEST"] = kind;
  return run(program, {"-crash_test"}, env);
}

std::vector<std::string> files_ending(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an empty list. The order of the entries is
  // unspecified.
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The size test comes first because the subtraction would wrap around for a name shorter than
    // the suffix.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(it->path().string());
  }
  return out;
}

bool wait_for(const std::string& path, bool present, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The path is tested before the deadline, so a state already reached succeeds even with zero
  // seconds.
  while (std::filesystem::exists(path) != present) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Text without a final line feed still yields its last line: "a\n\nb" and "a\n\nb\n" both give
    // "a", "" and "b".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string minidump_tools() {
  const char* env = std::getenv("ZINTRA_MINIDUMP_TOOLS");
  const std::string dir = env && *env ? env : ZINTRA_MINIDUMP_TOOLS;
  return std::filesystem::exists(dir + "/minidump_stackwalk") ? dir : std::string();
}

bool search(const std::string& text, const std::string& pattern) {
  regex_t compiled;
  // Without REG_NEWLINE, ^ and $ match only at the ends of the whole text, not at each line. A
  // pattern that does not compile counts as no match.
  if (::regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
  const bool found = ::regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
  ::regfree(&compiled);
  return found;
}

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

std::string write_symbols(const std::string& tools, const std::string& program, const std::string& folder) {
  const std::string symbols = output_of("'" + tools + "/dump_syms' '" + program + "' 2>/dev/null");
  const std::string first = symbols.substr(0, symbols.find('\n'));
  // MODULE <os> <cpu> <id> <name>
  std::vector<std::string> words;
  for (std::size_t at = 0; at < first.size();) {
    const std::size_t end = std::min(first.find(' ', at), first.size());
    words.push_back(first.substr(at, end - at));
    at = end + 1;
  }
  // A first line "MODULE Linux x86_64 ABC prog" leads to folder/prog/ABC/prog.sym and returns
  // "ABC". A name containing a space gives more than five words and is refused.
  if (words.size() != 5 || words[0] != "MODULE") return {};
  const std::string dir = folder + "/" + words[4] + "/" + words[3];
  std::filesystem::create_directories(dir);
  if (FILE* out = std::fopen((dir + "/" + words[4] + ".sym").c_str(), "wb")) {
    std::fwrite(symbols.data(), 1, symbols.size(), out);
    std::fclose(out);
  }
  return words[3];
}

namespace {

// The quoted value of "  (field) ... = "value"" in a block of minidump_dump's output.
std::string field(const std::string& block, const std::string& name) {
  const std::size_t at = block.find("  " + name + " ");
  if (at == std::string::npos) return {};
  const std::size_t open = block.find('"', at), end = block.find('\n', at);
  // A quote found beyond the line's end belongs to a later field.
  if (open == std::string::npos || open > end) return {};
  return block.substr(open + 1, block.rfind('"', end) - open - 1);
}

// The hexadecimal value of "  name = 0x..." in a block.
std::string hex_field(const std::string& block, const std::string& name) {
  const std::size_t at = block.find("\n  " + name + " ");
  if (at == std::string::npos) return {};
  // The match begins with a line feed itself, so the search for the line's end starts one further
  // on.
  const std::size_t value = block.find("0x", at), end = block.find('\n', at + 1);
  return value < end ? block.substr(value, end - value) : std::string();
}

// The blocks of minidump_dump's output that start with `title` on a line of their own.
std::vector<std::string> blocks(const std::string& output, const std::string& title) {
  std::vector<std::string> out;
  // The leading line feed means that a title on the very first line of the output is not found.
  const std::string start = "\n" + title + "\n";
  for (std::size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1)) {
    const std::size_t end = output.find("\n\n", at + 1);
    out.push_back(output.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return out;
}

}  // namespace

module_ids module_of(const std::string& output, const std::string& file_name) {
  for (const std::string& block : blocks(output, "MDRawModule")) {
    const std::string code_file = field(block, "(code_file)");
    // The slash makes the whole file name match: "/a/setup.exe" fits "setup.exe", "/a/mysetup.exe"
    // does not.
    if (code_file.size() >= file_name.size() + 1 &&
        code_file.compare(code_file.size() - file_name.size() - 1, std::string::npos, "/" + file_name) == 0)
      return {field(block, "(debug_file)"), field(block, "(debug_identifier)"), field(block, "(code_identifier)")};
  }
  return {};
}

std::string crashing_thread_name(const std::string& output) {
  const auto exceptions = blocks(output, "MDException");
  if (exceptions.empty()) return {};
  const std::string id = hex_field(exceptions[0], "thread_id");
  // Ids are compared as text. The empty check keeps a missing id from matching a block that has
  // none either.
  for (const std::string& block : blocks(output, "MDRawThreadName"))
    if (!id.empty() && hex_field(block, "thread_id") == id) return field(block, "thread_name");
  return {};
}

std::string crashed_frames(const std::string& report, int count) {
  const std::size_t at = report.find("(crashed)\n");
  if (at == std::string::npos) return {};
  std::string frames;
  int seen = 0;
  // The 10 skips "(crashed)\n", so reading starts on the line after the thread's heading.
  for (std::size_t line = at + 10; line < report.size() && seen < count;) {
    const std::size_t end = std::min(report.find('\n', line), report.size());
    const std::string text = report.substr(line, end - line);
    if (text.empty()) break;  // the next thread
    // Register lines are indented by more than one space and fail the test on text[1], so they do
    // not count towards count.
    if (text.size() > 3 && text[0] == ' ' && text[1] != ' ' && text[3] == ' ') {  // " 0  module!function"
      frames += text + "\n";
      ++seen;
    }
    line = end + 1;
  }
  return frames;
}

}  // namespace dump_test
