#include "tests/support/profile_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"

namespace zintra_test {
namespace {

namespace fs = std::filesystem;

// A death test's child runs the test again from the start, in the root that
// its parent made and removes (the inherited environment names it).
bool in_death_test_child() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

// The live processes but this one that were started with the profile root
// `root` (or a folder below it) in their environment.
std::vector<pid_t> processes_of_root(const std::string& root) {
  std::vector<pid_t> pids;
  const std::string own = "ZINTRA_PROFILE_ROOT=" + root;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (pid == ::getpid()) continue;
    std::istringstream environment(read_file(entry.path().string() + "/environ"));
    for (std::string variable; std::getline(environment, variable, '\0');) {
      if (variable == own || variable.rfind(own + "/", 0) == 0) {
        pids.push_back(pid);
        break;
      }
    }
  }
  return pids;
}

// Gives the processes a test started on its root (a relaunched copy, a child
// that logs) a moment to end, then ends the rest, so that none writes into
// the root once it is removed. A zombie has no environment any more.
void end_processes_of_root(const std::string& root) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::seconds(3);
  std::vector<pid_t> left = processes_of_root(root);
  while (!left.empty() && clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = processes_of_root(root);
  }
  for (pid_t pid : left) ::kill(pid, SIGKILL);
  const auto kill_deadline = clock::now() + std::chrono::seconds(5);
  while (!processes_of_root(root).empty() && clock::now() < kill_deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

void profile_fixture::SetUp() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  saved_runtime_ = runtime ? std::optional<std::string>(runtime) : std::nullopt;
  platform::fault::clear();
  if (in_death_test_child()) {
    const char* inherited = std::getenv("ZINTRA_PROFILE_ROOT");
    ASSERT_NE(inherited, nullptr);
    root_ = inherited;
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "zintra-profile-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  ASSERT_NE(made, nullptr);
  root_ = made;
  ::setenv("ZINTRA_PROFILE_ROOT", root_.c_str(), 1);
  // The user's runtime folder, which holds the pipes, lives in the root too,
  // so that no socket of a test outlives it.
  const std::string own_runtime = root_ + "/run";
  ASSERT_EQ(::mkdir(own_runtime.c_str(), 0700), 0);
  ::setenv("XDG_RUNTIME_DIR", own_runtime.c_str(), 1);
}

void profile_fixture::TearDown() {
  platform::fault::clear();
  if (saved_runtime_)
    ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  if (in_death_test_child() || std::getenv("ZINTRA_KEEP_PROFILE")) return;
  end_processes_of_root(root_);
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

std::string build_dir() {
  if (const char* dir = std::getenv("ZINTRA_BUILD_DIR"); dir && *dir) return dir;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().parent_path().string();  // <build>/bin/<test>
}

}  // namespace zintra_test
