#include "tests/support/profile_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "platform/fault_injection.h"
#include "platform/profile.h"

namespace zintra_test {

void profile_fixture::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zintra-profile-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  ASSERT_NE(made, nullptr);
  root_ = made;
  ::setenv("ZINTRA_PROFILE_ROOT", root_.c_str(), 1);
  // The user's runtime folder, which holds the pipes, lives in the root too,
  // so that no socket of a test outlives it.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  saved_runtime_ = runtime ? std::optional<std::string>(runtime) : std::nullopt;
  const std::string own_runtime = root_ + "/run";
  ASSERT_EQ(::mkdir(own_runtime.c_str(), 0700), 0);
  ::setenv("XDG_RUNTIME_DIR", own_runtime.c_str(), 1);
  platform::fault::clear();
}

void profile_fixture::TearDown() {
  platform::fault::clear();
  if (saved_runtime_)
    ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (!std::getenv("ZINTRA_KEEP_PROFILE")) std::filesystem::remove_all(root_, ec);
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
