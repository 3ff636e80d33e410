// Named semaphores: they exist exactly while a live process holds one.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/semaphore.h"
#include "platform/system/fault_injection.h"
#include "platform/system/scoped_handle.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/stopped_lock_holder.h"

namespace {

using semaphores = zintra_test::profile_fixture;

const char* const name = "{8E48C833-A05F-4882-8FC6-875DA963D006}";

// The opened handle closes on return. If it stayed open, asking whether the name exists would keep
// it in existence.
bool exists_now(const char* semaphore_name) {
  scoped_handle opened(OpenSemaphoreA(SYNCHRONIZE, FALSE, semaphore_name));
  return static_cast<bool>(opened);
}

TEST_F(semaphores, exists_while_a_handle_is_open_also_within_one_process) {
  EXPECT_FALSE(exists_now(name));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  scoped_handle first(CreateSemaphoreA(nullptr, 0, 1, name));
  ASSERT_TRUE(first);
  EXPECT_EQ(GetLastError(), 0u);
  // Creating a name that exists still gives a valid handle. Only the last error tells a second
  // holder from the first, so it must be read before another call can change it.
  scoped_handle second(CreateSemaphoreA(nullptr, 0, 1, name));
  ASSERT_TRUE(second);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(exists_now(name));
  EXPECT_FALSE(exists_now("{8e48c833-a05f-4882-8fc6-875da963d006}"));  // names keep their case

  // The name lives until its last handle closes: `second` keeps it after `first` is gone.
  first.close();
  EXPECT_TRUE(exists_now(name));
  second.close();
  EXPECT_FALSE(exists_now(name));
  // The narrow and wide calls share one set of names, so an error of 0 here proves that the name
  // was free again.
  scoped_handle again(CreateSemaphoreW(nullptr, 0, 1, L"{8E48C833-A05F-4882-8FC6-875DA963D006}"));
  EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(semaphores, a_killed_holder_leaves_nothing_behind) {
  // The child reports through this pipe once it holds the semaphore. Without it the parent could
  // look for the name too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE held = CreateSemaphoreA(nullptr, 0, 1, name);
    char byte = held ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    // The child must never return into the test runner, so it sleeps until it is killed.
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  EXPECT_TRUE(exists_now(name));
  scoped_handle mine(CreateSemaphoreA(nullptr, 0, 1, name));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Closed before the kill, so that the child's handle is the last one. Otherwise the name would
  // still exist below.
  mine.close();

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_FALSE(exists_now(name));
  EXPECT_TRUE(::access(path("objects").c_str(), F_OK) == 0);
  scoped_handle fresh(CreateSemaphoreA(nullptr, 0, 1, name));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(semaphores, counts_and_failures) {
  // A starting count of 2 above the maximum of 1 is refused.
  EXPECT_EQ(CreateSemaphoreA(nullptr, 2, 1, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenSemaphoreA(SYNCHRONIZE, FALSE, ""), nullptr);

  platform::fault::arm("CreateSemaphoreA", "8E48C833", 1);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, name), nullptr);
  // A failed create must not look like a name already in use, as that error is the sign of another
  // holder.
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  // The count goes from 0 (the wait times out) to 1 by the first release. The second would make it
  // 2, so it fails and leaves 1, which the last wait takes.
  scoped_handle unnamed(CreateSemaphoreA(nullptr, 0, 1, nullptr));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(WaitForSingleObject(unnamed.get(), 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseSemaphore(unnamed.get(), 1, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(unnamed.get(), 1, nullptr));  // past the maximum
  EXPECT_EQ(WaitForSingleObject(unnamed.get(), 0), WAIT_OBJECT_0);
}


// What else may have the name of a lock file of the stand-in.
struct taken_name {
  const char* name;
  void (*make)(const std::string& at, const std::string& elsewhere);
};
const taken_name taken_names[] = {
    {"a folder holding a file", [](const std::string& at, const std::string&) { zintra_test::write_file(at + "/in/file", "theirs"); }},
    {"a FIFO", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0644); }},
    {"a socket", [](const std::string& at, const std::string&) { ::mknod(at.c_str(), S_IFSOCK | 0644, 0); }},
    {"a link to a file elsewhere",
     [](const std::string& at, const std::string& elsewhere) {
       zintra_test::write_file(elsewhere, "theirs");
       (void)!::symlink(elsewhere.c_str(), at.c_str());
     }},
    {"a link to /dev/zero", [](const std::string& at, const std::string&) { (void)!::symlink("/dev/zero", at.c_str()); }},
};

TEST_F(semaphores, work_when_something_else_has_the_name_of_the_guard_or_of_their_file) {
  const std::string objects = path("objects");
  for (const std::string& file : {std::string(".objects.lock"), std::string(name) + ".sem"}) {
    for (const taken_name& t : taken_names) {
      SCOPED_TRACE(std::string(t.name) + " at " + file);
      std::filesystem::remove_all(objects);
      std::filesystem::create_directories(objects);
      const std::string elsewhere = path("elsewhere.txt");
      const std::string at = objects + "/" + file;
      t.make(at, elsewhere);
      struct stat made {};
      ASSERT_EQ(::lstat(at.c_str(), &made), 0);

      EXPECT_FALSE(exists_now(name));
      scoped_handle first(CreateSemaphoreA(nullptr, 0, 1, name));
      ASSERT_TRUE(first);
      EXPECT_EQ(GetLastError(), 0u);
      scoped_handle second(CreateSemaphoreA(nullptr, 0, 1, name));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
      EXPECT_TRUE(exists_now(name));
      first.close();
      second.close();
      EXPECT_FALSE(exists_now(name));
      struct stat st {};
      EXPECT_EQ(::lstat((objects + "/.objects.lock").c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      // What was there is kept beside it, a link as the link.
      struct stat aside {};
      ASSERT_EQ(::lstat((at + ".broken").c_str(), &aside), 0);
      EXPECT_EQ(aside.st_ino, made.st_ino);
      if (S_ISDIR(made.st_mode)) {
        EXPECT_EQ(zintra_test::read_file(at + ".broken/in/file"), "theirs");
      }
      if (std::filesystem::exists(elsewhere)) {
        EXPECT_EQ(zintra_test::read_file(elsewhere), "theirs");
      }
      std::filesystem::remove(elsewhere);
    }
  }
}

TEST_F(semaphores, a_stopped_holder_of_the_guard_costs_one_bounded_wait) {
  std::filesystem::create_directories(path("objects"));
  const std::string guard = path("objects/.objects.lock");
  zintra_test::write_file(guard, "");
  zintra_test::stopped_lock_holder holder(guard);
  ASSERT_TRUE(holder.holds());

  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  const auto first_wait = std::chrono::steady_clock::now() - started;
  EXPECT_GE(first_wait, std::chrono::milliseconds(4500));
  EXPECT_LT(first_wait, std::chrono::seconds(15));
  // Later calls try once: they do not wait again.
  started = std::chrono::steady_clock::now();
  EXPECT_FALSE(exists_now(name));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

  holder.end();
  scoped_handle held(CreateSemaphoreA(nullptr, 0, 1, name));
  EXPECT_TRUE(held);
  EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
