// The file stand-in's Windows shapes that the steps and other callers rely on.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/files/files.h"
#include "platform/system/kernel_object.h"
#include "platform/system/profile.h"
#include "tests/support/profile_fixture.h"

namespace {

namespace fs = std::filesystem;

class files_standin : public zintra_test::profile_fixture {
 protected:
  std::wstring w(const std::string& relative) const { return platform::to_windows_path(path(relative)).value(); }
};

TEST_F(files_standin, move_without_replace_keeps_an_existing_target) {
  zintra_test::write_file(path("a"), "a");
  zintra_test::write_file(path("b"), "b");
  EXPECT_FALSE(MoveFileExW(w("a").c_str(), w("b").c_str(), 0));
  // The refused move must leave its source in place too, since the second move below needs it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(zintra_test::read_file(path("b")), "b");
  EXPECT_TRUE(MoveFileExW(w("a").c_str(), w("b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(zintra_test::read_file(path("b")), "a");
  EXPECT_FALSE(fs::exists(path("a")));
}

TEST_F(files_standin, delayed_move_is_only_recorded) {
  zintra_test::write_file(path("Temp/setup.exe"), "x");
  // A null target together with the delay flag asks for deletion at the next restart. The record
  // is therefore the source, a tab, an empty target and a line end.
  ASSERT_TRUE(MoveFileExW(w("Temp/setup.exe").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_TRUE(fs::exists(path("Temp/setup.exe")));
  EXPECT_EQ(zintra_test::read_file(path("pending_file_renames.txt")), path("Temp/setup.exe") + "\t\n");
}

TEST_F(files_standin, copy_gives_the_profiles_rights_and_honours_fail_if_exists) {
  // With an empty mask the rights seen below are those the copy sets itself. The mask belongs to
  // the whole process, so it is put back after the loop.
  const mode_t old_mask = ::umask(0);
  const struct {
    const char* what;
    const char* target;
    mode_t source;
    bool target_exists;  // as a temporary file name made for the copy is
    // An execute bit on the source or an .exe name in any case gives 0755. Otherwise 0666 is cut
    // to 0644 and 0600 stays private. 04777 loses its setuid bit and the write bits of group and
    // others.
    mode_t copy;
  } cases[] = {
      {"program", "copy", 0750, false, 0755},
      {"setuid world-writable program", "copy", 04777, false, 0755},
      {"program onto a made temporary file", "copy.tmp", 0700, true, 0755},
      {"world-writable file", "copy", 0666, false, 0644},
      {"private file", "copy", 0600, false, 0600},
      {"file copied to an .exe", "copy.EXE", 0644, false, 0755},
      {"file onto a world-writable one", "copy", 0644, true, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows share the target name, so a leftover would turn a fresh copy into an overwrite.
    fs::remove(path(c.target));
    zintra_test::write_file(path("tool"), "#!/bin/sh\n");
    ASSERT_EQ(::chmod(path("tool").c_str(), c.source), 0);
    if (c.target_exists) {
      // The old target is world-writable to show that the copy does not take over its rights.
      zintra_test::write_file(path(c.target), "old");
      ::chmod(path(c.target).c_str(), 0666);
    }
    ASSERT_TRUE(CopyFileW(w("tool").c_str(), w(c.target).c_str(), FALSE));
    struct stat st {};
    ASSERT_EQ(::stat(path(c.target).c_str(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a surviving
    // one would fail the row.
    EXPECT_EQ(st.st_mode & 07777, c.copy);
    EXPECT_EQ(zintra_test::read_file(path(c.target)), "#!/bin/sh\n");
  }
  ::umask(old_mask);
  // The last row left "copy" behind, which is the existing target this call must refuse.
  EXPECT_FALSE(CopyFileW(w("tool").c_str(), w("copy").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_FALSE(CopyFileW(w("missing").c_str(), w("other").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(files_standin, created_files_write_and_exe_files_can_run) {
  HANDLE f = CreateFileW(w("bin/zintra.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  EXPECT_EQ(f, INVALID_HANDLE_VALUE);  // the folder is missing
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(CreateDirectoryW(w("bin").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(w("bin").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  f = CreateFileW(w("bin/zintra.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                  nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(f, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(FlushFileBuffers(f));
  EXPECT_TRUE(CloseHandle(f));
  // A closed handle must be refused; the content check that follows shows that nothing was
  // appended.
  EXPECT_FALSE(WriteFile(f, "abc", 3, &written, nullptr));  // closed
  EXPECT_EQ(zintra_test::read_file(path("bin/zintra.exe")), "abc");
  struct stat st {};
  ASSERT_EQ(::stat(path("bin/zintra.exe").c_str(), &st), 0);
  // The caller asked only for write access, so the execute bit has to come from creating a file
  // with an .exe name.
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

}  // namespace
