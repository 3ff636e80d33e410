// The dump tests that need the minidump tools or the installer executable run
// again in a child process without them: skipped on a developer's machine,
// failed in CI.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/profile_fixture.h"
#include "tests/support/self_run.h"

namespace {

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
      {"symbolication tools, CI", "installer_crash_test.dumps_are_symbolicated_with_the_symbols_of_dump_syms",
       {{"ZINTRA_MINIDUMP_TOOLS", no_tools}, {"CI", "1"}}, 1},
      {"symbolication tools", "installer_crash_test.dumps_are_symbolicated_with_the_symbols_of_dump_syms",
       {{"ZINTRA_MINIDUMP_TOOLS", no_tools}, {"CI", ""}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string report = path("report.json");
    EXPECT_EQ(zintra_test::run_self(c.test, report, c.env), c.code);
    const std::string outcome = c.code == 0 ? "\"result\": \"SKIPPED\"" : "\"failures\": 1";
    EXPECT_NE(zintra_test::read_file(report).find(outcome), std::string::npos) << zintra_test::read_file(report);
  }
}

}  // namespace
