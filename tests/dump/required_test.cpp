// The dump tests that need the minidump tools or the installer executable run
// again in a child process without them: skipped on a developer's machine,
// failed in CI.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/profile_fixture.h"

extern char** environ;

namespace {

// Runs this test executable on one test, with `changes` to the environment (an
// empty value removes the variable) and its output discarded, so that the
// child's verdict is not read as this test's; the exit code, -1 on a signal.
int run_self(const std::string& test, const std::string& report, const std::map<std::string, std::string>& changes) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!changes.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) environment.push_back(name + "=" + value);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> arguments = {self, "--gtest_filter=" + test, "--gtest_output=json:" + report};
  std::vector<char*> argv, envp;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class required_test : public zintra_test::profile_fixture {};

TEST_F(required_test, a_missing_tool_or_executable_fails_in_ci_and_is_skipped_elsewhere) {
  const std::string no_tools = path("no-tools"), no_build = path("no-build");
  const struct {
    const char* what;
    const char* test;
    std::map<std::string, std::string> env;
    int code;
  } cases[] = {
      {"tools, CI", "crash_probe_test.abort_is_reported_as_sigabrt", {{"ZINTRA_MINIDUMP_TOOLS", no_tools}, {"CI", "1"}}, 1},
      {"tools", "crash_probe_test.abort_is_reported_as_sigabrt", {{"ZINTRA_MINIDUMP_TOOLS", no_tools}, {"CI", ""}}, 0},
      {"installer, CI", "installer_crash_test.dumps_off_installs_no_hook", {{"ZINTRA_BUILD_DIR", no_build}, {"CI", "true"}}, 1},
      {"installer", "installer_crash_test.dumps_off_installs_no_hook", {{"ZINTRA_BUILD_DIR", no_build}, {"CI", ""}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string report = path("report.json");
    EXPECT_EQ(run_self(c.test, report, c.env), c.code);
    const std::string outcome = c.code == 0 ? "\"result\": \"SKIPPED\"" : "\"failures\": 1";
    EXPECT_NE(zintra_test::read_file(report).find(outcome), std::string::npos) << zintra_test::read_file(report);
  }
}

}  // namespace
