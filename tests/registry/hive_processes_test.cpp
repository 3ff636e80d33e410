// Several processes on one hive: no write is lost, and a writer killed at any
// moment leaves a hive that parses.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_json.h"
#include "tests/registry/hive_support.h"
#include "tests/support/profile_fixture.h"

namespace {

using hive_processes = zintra_test::profile_fixture;

// Writes `count` values named prefix0, prefix1, ... into one key; the exit
// status counts the failed writes.
[[noreturn]] void write_values(const std::wstring& prefix, int count) {
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      ++failed;
      continue;
    }
    std::string bytes = zintra_test::caller_text(prefix + std::to_wstring(i));
    std::wstring name = prefix + std::to_wstring(i);
    if (RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
      ++failed;
    RegCloseKey(key);
  }
  ::_exit(failed > 255 ? 255 : failed);
}

pid_t start(const std::wstring& prefix, int count) {
  pid_t pid = ::fork();
  if (pid == 0) write_values(prefix, count);
  return pid;
}

TEST_F(hive_processes, two_writers_at_the_same_time_lose_no_write) {
  constexpr int count = 150;
  pid_t a = start(L"a", count);
  pid_t b = start(L"b", count);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  for (pid_t pid : {a, b}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 2u * count);
  for (const wchar_t* name : {L"a0", L"a149", L"b0", L"b149"}) {
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS) << name;
  }
  RegCloseKey(key);
}

TEST_F(hive_processes, a_writer_killed_at_any_moment_leaves_a_hive_that_parses) {
  // A large hive makes every rewrite take a while, so the kill lands inside one.
  HKEY key = zintra_test::create_key(L"Software\\big");
  std::string blob(256 * 1024, '\x5a');
  ASSERT_EQ(RegSetValueExW(key, L"blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                           static_cast<DWORD>(blob.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
  for (int round = 0; round < 12; ++round) {
    pid_t pid = start(L"r" + std::to_wstring(round) + L"_", 1000000);
    ASSERT_GT(pid, 0);
    ::usleep(static_cast<useconds_t>(20000 + round * 7000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    platform::registry::hive parsed;
    ASSERT_TRUE(platform::registry::from_json(zintra_test::read_file(path("registry/HKCU.json")), parsed))
        << "round " << round;
    auto* big = parsed.root.find_path({L"Software", L"big"});
    ASSERT_NE(big, nullptr);
    ASSERT_NE(big->find_value(L"blob"), nullptr);
    EXPECT_EQ(big->find_value(L"blob")->data.size(), blob.size());
  }
  // The lock died with the writer: a new write goes through at once, and
  // clears the temporary files that killed writers left.
  key = zintra_test::create_key(L"Software\\after");
  RegCloseKey(key);
  for (const auto& entry : std::filesystem::directory_iterator(path("registry")))
    EXPECT_EQ(entry.path().filename().string().rfind("HKCU.json.tmp", 0), std::string::npos) << entry.path();
}

}  // namespace
