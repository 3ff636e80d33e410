#pragma once
// A fresh profile root for every test: created empty before the test, removed
// after it, with every armed fault cleared. The user's runtime folder
// ($XDG_RUNTIME_DIR) is "run" in the root during the test. Before the root is
// removed, the processes started on it have ended: those still running a few
// seconds after the test are killed.

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zintra_test {

class profile_fixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The profile root of this test, and a path below it.
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
  std::optional<std::string> saved_runtime_;
};

// Helpers for tests that check files.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool exists(const std::string& path);
// The build folder (for the executables that tests start): $ZINTRA_BUILD_DIR,
// else the parent of the folder that holds the running test executable.
std::string build_dir();

}  // namespace zintra_test
