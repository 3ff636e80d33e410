// The process stand-in: opening, waiting for and terminating processes that
// are not children, module names, enumeration.

#include <QFile>
#include <QProcess>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/process/process.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "platform/system/scoped_handle.h"
#include "tests/close_running/messenger_fixture.h"

namespace {

// Runs the process functions against live processes and checks handle rights, waits, exit codes,
// module names, enumeration and injected faults. Targets are messengers started through the
// fixture or, where the test must not be the parent, a background job orphaned by its shell. Each
// test opens its own handle with the rights it is about; this constant joins those for waiting,
// terminating and reading names. The last error is read straight after the failing call, because a
// later call may overwrite it.
constexpr DWORD all_rights = SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

class process_calls : public zintra_test::messenger_fixture {
 protected:
  // A process of this user that is not a child of the test: a shell's
  // background job, left behind when the shell exits.
  static DWORD start_orphan() {
    QProcess shell;
    // The job's output goes to /dev/null so that it does not hold on to the pipe through which the
    // shell reports the id.
    shell.start("/bin/sh", {"-c", "sleep 60 >/dev/null 2>&1 & echo $!"});
    EXPECT_TRUE(shell.waitForFinished(5000));
    // Text that is not a number converts to 0, which the caller rejects before opening anything.
    return shell.readAllStandardOutput().trimmed().toUInt();
  }
  static std::wstring module_name(HANDLE process, DWORD size = 1024) {
    // The filler would show up in the result if the call reported more characters than it wrote. A
    // failed call returns 0 and becomes an empty string.
    std::wstring name(size, L'?');
    const DWORD n = K32GetModuleFileNameExW(process, nullptr, name.data(), size);
    return n ? name.substr(0, n) : std::wstring();
  }
};

TEST_F(process_calls, no_such_process_cannot_be_opened) {
  // Clears the error so that a leftover value cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  QProcess gone;
  gone.start("/bin/true", QStringList());
  ASSERT_TRUE(gone.waitForFinished(5000));
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(gone.processId())), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(process_calls, process_that_is_not_a_child_is_waited_for_and_terminated) {
  const DWORD pid = start_orphan();
  ASSERT_NE(pid, 0u);
  scoped_handle process(OpenProcess(all_rights, FALSE, pid));
  ASSERT_TRUE(process);
  EXPECT_EQ(WaitForSingleObject(process.get(), 100), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // 7 differs from both 0 and STILL_ACTIVE, so reading it back proves that the code passed here is
  // the one the process ended with.
  ASSERT_TRUE(TerminateProcess(process.get(), 7));
  // Termination may still be under way when TerminateProcess returns; the exit code is final only
  // after this wait succeeds.
  EXPECT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(TerminateProcess(process.get(), 0)) << "an ended process cannot be terminated again";
}

TEST_F(process_calls, handle_does_only_what_its_rights_allow) {
  QProcess* messenger = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  scoped_handle query(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid_of(messenger)));
  ASSERT_TRUE(query);
  // A missing right makes the wait fail outright. WAIT_TIMEOUT would mean that the handle was
  // accepted and the process was merely still running.
  EXPECT_EQ(WaitForSingleObject(query.get(), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(TerminateProcess(query.get(), 0));
  scoped_handle wait_only(OpenProcess(SYNCHRONIZE, FALSE, pid_of(messenger)));
  ASSERT_TRUE(wait_only);
  HMODULE module = nullptr;
  DWORD needed = 0;
  EXPECT_FALSE(K32EnumProcessModules(wait_only.get(), &module, sizeof module, &needed));
  EXPECT_TRUE(module_name(wait_only.get()).empty());
  // Confirms that the refused termination above had no effect.
  EXPECT_TRUE(still_running(messenger));
}

TEST_F(process_calls, module_name_is_the_executable_in_windows_form_cut_to_the_buffer) {
  QProcess* messenger = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  scoped_handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid_of(messenger)));
  ASSERT_TRUE(process);
  HMODULE module = nullptr;
  DWORD needed = 0;
  ASSERT_TRUE(K32EnumProcessModules(process.get(), &module, sizeof module, &needed));
  // The size is in bytes, so this says that exactly one module is reported.
  EXPECT_EQ(needed, sizeof(HMODULE));
  EXPECT_NE(module, nullptr);
  const std::wstring expected = windows_form(installed).toStdWString();
  wchar_t name[1024];
  EXPECT_EQ(K32GetModuleFileNameExW(process.get(), module, name, 1024), expected.size());
  EXPECT_EQ(std::wstring(name), expected);
  wchar_t cut[6];
  // Six characters of room hold five of the path and the terminator, and the return value leaves
  // the terminator out.
  EXPECT_EQ(K32GetModuleFileNameExW(process.get(), module, cut, 6), 5u);
  EXPECT_EQ(std::wstring(cut), expected.substr(0, 5));
}

// As the loader of Windows records it: a junction on the way is kept.
TEST_F(process_calls, module_name_is_the_path_started_through_a_linked_folder) {
  move_product_folder_and_link_back();
  QProcess* messenger = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  scoped_handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid_of(messenger)));
  ASSERT_TRUE(process);
  EXPECT_EQ(module_name(process.get()), windows_form(installed).toStdWString());

  // A name given at the start that is not the running file does not count.
  QProcess other;
  other.setProgram(zintra_test::messenger_exe());
  other.setArguments({"--no-semaphore", "--no-pipe"});
  other.start();
  ASSERT_TRUE(other.waitForStarted(5000));
  scoped_handle second(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                   static_cast<DWORD>(other.processId())));
  ASSERT_TRUE(second);
  EXPECT_NE(module_name(second.get()), windows_form(installed).toStdWString());
  other.kill();
  other.waitForFinished(5000);
}

TEST_F(process_calls, removed_executable_still_names_the_file_it_was_started_from) {
  QProcess* messenger = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  // Unlinking the file leaves the running process alive, so its name is asked for when nothing
  // exists at that path any more.
  ASSERT_TRUE(QFile::remove(installed));
  scoped_handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid_of(messenger)));
  ASSERT_TRUE(process);
  EXPECT_EQ(module_name(process.get()), windows_form(installed).toStdWString());
}

TEST_F(process_calls, ended_process_has_no_module_name) {
  QProcess* messenger = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  scoped_handle process(OpenProcess(all_rights, FALSE, pid_of(messenger)));
  ASSERT_TRUE(process);
  ASSERT_TRUE(TerminateProcess(process.get(), 0));
  // The name must be asked for after the end is certain; until then the process could still answer
  // with its path.
  ASSERT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(module_name(process.get()).empty());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY));
}

TEST_F(process_calls, enumeration_fills_what_the_buffer_holds) {
  std::vector<DWORD> ids(4096);
  DWORD bytes = 0;
  ASSERT_TRUE(K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
  ids.resize(bytes / sizeof(DWORD));
  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<DWORD>(::getpid())), ids.end());
  DWORD two[3] = {0, 0, 0xDEADu};
  // The size is 2 * 4 + 3 = 11 bytes, room for two whole ids. The three spare bytes must be
  // ignored: 8 bytes are reported and the marker in the third element stays untouched.
  ASSERT_TRUE(K32EnumProcesses(two, 2 * sizeof(DWORD) + 3, &bytes));
  EXPECT_EQ(bytes, 2 * sizeof(DWORD));
  EXPECT_EQ(two[0], ids[0]);
  EXPECT_EQ(two[2], 0xDEADu);
}

TEST_F(process_calls, faults_fail_the_calls_for_their_subject) {
  QProcess* messenger = start({"--no-semaphore", "--no-pipe"});
  ASSERT_NE(messenger, nullptr);
  const std::string subject = "pid=" + std::to_string(pid_of(messenger)) + "|";
  platform::fault::arm("OpenProcess", subject, 1);
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, pid_of(messenger)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // This subject is the end of the module path instead of a process id. The fault is good for one
  // call, so the first lookup below fails and the second succeeds.
  platform::fault::arm("K32GetModuleFileNameExW", "\\bin\\zintra.exe|", 1);
  scoped_handle process(OpenProcess(all_rights, FALSE, pid_of(messenger)));
  ASSERT_TRUE(process);
  EXPECT_TRUE(module_name(process.get()).empty());
  EXPECT_FALSE(module_name(process.get()).empty());
  platform::fault::arm("TerminateProcess", subject, 1);
  EXPECT_FALSE(TerminateProcess(process.get(), 0));
  EXPECT_TRUE(TerminateProcess(process.get(), 0));
  EXPECT_TRUE(killed(messenger));
}

}  // namespace
