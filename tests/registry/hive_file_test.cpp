// The hive file: damage set aside once, writes at a handle's close, a hive
// changed behind the process's back, a busy lock, and temporary files that
// never follow a link.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry/registry.h"
#include "platform/registry/registry_json.h"
#include "platform/system/fault_injection.h"
#include "tests/registry/hive_support.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/stopped_lock_holder.h"

namespace {

namespace fs = std::filesystem;
using zintra_test::caller_text;
using zintra_test::create_key;

// Tests the hive through its file: a test puts something in the file's place, or beside it, makes
// registry calls, and then compares the file on disk with what the calls reported. set_text
// changes values through a handle, and closing or flushing that handle brings the changes to disk.
// opens() is the plainest way to make the process look at the hive without changing it. Two tests
// fork, one for a second reader and one for a holder of the lock.
class hive_file : public zintra_test::profile_fixture {
 protected:
  std::string hive_path() const { return path("registry/HKCU.json"); }
  std::string hive() const { return zintra_test::read_file(hive_path()); }

  static LONG set_text(HKEY key, const wchar_t* name, const std::wstring& text) {
    std::string bytes = caller_text(text);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  }
  // The handle is closed again at once, so a check with this function leaves nothing open that
  // could delay a later write.
  static bool opens(const wchar_t* key_path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
};

TEST_F(hive_file, a_damaged_hive_is_set_aside_at_the_first_read_and_earlier_copies_stay) {
  // Three kinds of damage: text that is not JSON, JSON whose top is not an object, and an object
  // whose "keys" is not one.
  const std::string damage[] = {"{ \"keys\": { not json", "[]", "{\"keys\":[]}"};
  for (std::size_t i = 0; i < std::size(damage); ++i) {
    SCOPED_TRACE(damage[i]);
    zintra_test::write_file(hive_path(), damage[i]);
    EXPECT_TRUE(opens(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
    // The second open must find the fresh hive. Were the damage set aside again here, the
    // numbering checked after the loop would be shifted.
    EXPECT_TRUE(opens(L"Software\\Classes"));
    EXPECT_NE(hive().find("CurrentVersion"), std::string::npos);  // a fresh hive is in its place
  }
  // The first copy gets the plain suffix and later ones get .1 and .2, so no copy replaces an
  // earlier one.
  EXPECT_EQ(zintra_test::read_file(hive_path() + ".broken"), damage[0]);
  EXPECT_EQ(zintra_test::read_file(hive_path() + ".broken.1"), damage[1]);
  EXPECT_EQ(zintra_test::read_file(hive_path() + ".broken.2"), damage[2]);
}

TEST_F(hive_file, a_folder_in_the_hives_place_is_set_aside_at_the_first_write) {
  // The inner folder makes the obstacle non-empty, and finding it under the new name shows that
  // the folder was moved with its contents.
  fs::create_directories(hive_path() + "/inside");
  HKEY key = create_key(L"Software\\zintra.desktop");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(set_text(key, L"path", L"x"), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(hive_path() + ".broken/inside"));
  EXPECT_EQ(zintra_test::stored_type(hive(), "Software\\zintra.desktop", "path"), "REG_SZ");
}

TEST_F(hive_file, a_socket_or_a_fifo_in_the_hives_place_is_set_aside_at_the_first_read) {
  const mode_t kinds[] = {S_IFSOCK, S_IFIFO};
  for (const mode_t kind : kinds) {
    SCOPED_TRACE(kind == S_IFSOCK ? "a socket" : "a FIFO");
    fs::remove_all(path("registry"));
    fs::create_directories(path("registry"));
    ASSERT_EQ(::mknod(hive_path().c_str(), kind | 0644, 0), 0);
    EXPECT_TRUE(opens(L"Software\\Classes"));
    struct stat st {};
    ASSERT_EQ(::lstat((hive_path() + ".broken").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, kind);
    EXPECT_NE(hive().find("CurrentVersion"), std::string::npos);
  }
}

TEST_F(hive_file, a_handles_changes_are_in_the_file_when_it_is_closed) {
  HKEY key = create_key(L"Software\\zintra.desktop");
  ASSERT_EQ(set_text(key, L"path", L"one"), ERROR_SUCCESS);
  ASSERT_EQ(set_text(key, L"referer", L"two"), ERROR_SUCCESS);
  // Both writes have succeeded, but the file does not have them yet; an empty text stands for a
  // value that is not found.
  EXPECT_EQ(zintra_test::stored_hex(hive(), "Software\\zintra.desktop", "path"), "");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(zintra_test::stored_hex(hive(), "Software\\zintra.desktop", "path"), "6f006e0065000000");
  EXPECT_EQ(zintra_test::stored_hex(hive(), "Software\\zintra.desktop", "referer"), "740077006f000000");

  // Another process sees a change once the handle is flushed.
  key = create_key(L"Software\\zintra.desktop");
  ASSERT_EQ(set_text(key, L"path", L"three"), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  pid_t child = ::fork();
  // The child reports through its exit code, since a failed expectation inside it would not reach
  // the parent's results. Leaving with _exit also keeps it from running the parent's exit handlers
  // and the clean-up of the fixture.
  if (child == 0) {
    HKEY seen = nullptr;
    wchar_t buffer[16] = {};
    DWORD size = sizeof buffer;
    bool ok = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\zintra.desktop", 0, KEY_READ, &seen) == ERROR_SUCCESS &&
              RegQueryValueExW(seen, L"path", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) ==
                  ERROR_SUCCESS &&
              std::wstring(buffer) == L"three";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code, so WIFEXITED is checked before the code is used.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  RegCloseKey(key);
}

// A full disk at the write of a handle's changes: the close reports it, the
// changes are gone from this process as from the file, and the next flush
// reports the loss once more, for the caller that checks.
TEST_F(hive_file, changes_lost_at_a_close_are_reported_by_the_next_flush) {
  HKEY key = create_key(L"Software\\zintra.desktop");
  ASSERT_EQ(set_text(key, L"path", L"one"), ERROR_SUCCESS);
  platform::fault::arm("HiveWrite", "", 1);
  EXPECT_EQ(RegCloseKey(key), ERROR_DISK_FULL);
  EXPECT_FALSE(opens(L"Software\\zintra.desktop"));
  EXPECT_EQ(hive().find("zintra.desktop"), std::string::npos);

  HKEY other = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &other), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(other), ERROR_DISK_FULL);
  EXPECT_EQ(RegFlushKey(other), ERROR_SUCCESS);
  RegCloseKey(other);

  // A change through HKEY_CURRENT_USER itself is reported by its own call only.
  platform::fault::arm("HiveWrite", "", 1);
  std::string bytes = caller_text(L"x");
  EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_DISK_FULL);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &other), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(other), ERROR_SUCCESS);
  RegCloseKey(other);
  EXPECT_EQ(hive().find("\"v\""), std::string::npos);
}

// A read-only hive file is not replaced, though its folder would allow it.
TEST_F(hive_file, a_read_only_hive_file_is_not_written) {
  HKEY key = create_key(L"Software\\zintra.desktop");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  const std::string before = hive();
  ASSERT_EQ(::chmod(hive_path().c_str(), 0444), 0);
  key = create_key(L"Software\\zintra.desktop");
  ASSERT_EQ(set_text(key, L"path", L"x"), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(key), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  EXPECT_EQ(hive(), before);
  struct stat st {};
  ASSERT_EQ(::stat(hive_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(hive_file, changes_of_nested_handles_are_all_in_the_file_when_the_last_one_closes) {
  // As a registry step holds its product key while it writes further keys.
  HKEY product = create_key(L"Software\\zintra.desktop");
  ASSERT_EQ(set_text(product, L"path", L"p"), ERROR_SUCCESS);
  // Opened while the product key is still held, and closed before it: the inner close must neither
  // lose the outer handle's change nor be lost to it.
  HKEY command = create_key(L"Software\\Classes\\zintra\\shell\\open\\command");
  // A null name means the default value of the key, stored under the empty name that the check
  // below looks for.
  ASSERT_EQ(set_text(command, nullptr, L"c"), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(command), ERROR_SUCCESS);
  HKEY run = nullptr;
  // Write access alone is enough here; the key exists in every profile and needs no creating.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                          KEY_SET_VALUE, &run),
            ERROR_SUCCESS);
  ASSERT_EQ(set_text(run, L"zintra.desktop", L"r"), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(run), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(product), ERROR_SUCCESS);
  const std::string text = hive();
  EXPECT_EQ(zintra_test::stored_hex(text, "Software\\zintra.desktop", "path"), "70000000");
  EXPECT_EQ(zintra_test::stored_hex(text, "Software\\Classes\\zintra\\shell\\open\\command", ""), "63000000");
  EXPECT_EQ(zintra_test::stored_hex(text, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "zintra.desktop"),
            "72000000");
}

TEST_F(hive_file, a_hive_rewritten_by_someone_else_is_read_again) {
  // The same size and file, rewritten at once: only the content tells.
  auto hand_written = [&](const char* data) {
    std::string text = std::string(R"({"keys":{"Software":{"values":{"v":{"type":"REG_BINARY","data":")") + data +
                       R"("}},"keys":{}}}})";
    // Mode r+ writes into the existing file without emptying or replacing it, so the file's
    // identity stays the same. It needs a file that exists, which the empty one written before the
    // loop provides.
    std::FILE* f = std::fopen(hive_path().c_str(), "r+");
    // A failed assertion returns from the lambda only, not from the test.
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  zintra_test::write_file(hive_path(), "");
  for (const char* data : {"0a", "0b", "0c"}) {
    hand_written(data);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    unsigned char byte = 0;
    DWORD size = 1;
    ASSERT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, &byte, &size), ERROR_SUCCESS);
    // The text is read as hexadecimal, so "0a" must come back as the byte 10.
    EXPECT_EQ(byte, std::stoi(data, nullptr, 16));
    RegCloseKey(key);
  }
}

TEST_F(hive_file, another_programs_keys_and_unreadable_values_survive_a_write) {
  // One value has an odd number of hex digits and the other a type the calls do not know. Both
  // have to survive exactly as written here, including the spacing.
  const std::string theirs = R"("Vendor": {"values":{"odd":{"type":"REG_SZ","data":"616"},"list":{"type":"REG_RESOURCE_LIST","data":"00"}},"keys":{"Deep":{"keys":{}}}})";
  zintra_test::write_file(hive_path(), "{\"keys\":{" + theirs + R"(, "Software":{"keys":{}}}})");
  // Keys every profile has are there, whatever the file holds.
  EXPECT_TRUE(opens(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
  EXPECT_TRUE(opens(L"Software\\Classes"));
  HKEY key = create_key(L"Software\\zintra.desktop");
  ASSERT_EQ(set_text(key, L"path", L"x"), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The search is for the whole text, so a rewrite that only changed the layout of the foreign key
  // would fail as well.
  EXPECT_NE(hive().find(theirs), std::string::npos) << hive();
  // Unreadable values do not make the hive a damaged one, so nothing may have been set aside.
  EXPECT_FALSE(fs::exists(hive_path() + ".broken"));
}

TEST_F(hive_file, keys_deeper_than_the_registry_allows_are_refused_so_the_hive_stays_readable) {
  auto chain = [](std::size_t levels) {
    std::wstring path = L"Software";
    // Counting starts at 1 because "Software" is itself a level: chain(3) gives Software\\a\\a.
    for (std::size_t i = 1; i < levels; ++i) path += L"\\a";
    return path;
  };
  HKEY key = nullptr;
  // One level more than the 512 allowed. The next creation uses exactly 512 and must work, which
  // pins the limit from both sides.
  const std::wstring too_deep = chain(513);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, too_deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  key = create_key(chain(512).c_str());
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(set_text(key, L"deepest", L"x"), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The file as written reads back as a hive.
  platform::registry::hive written;
  ASSERT_TRUE(platform::registry::from_json(hive(), written));
  // The same 512 names as in the chain above, now as separate parts for the lookup in the parsed
  // tree.
  std::vector<std::wstring> path(512, L"a");
  path[0] = L"Software";
  ASSERT_NE(written.root.find_path(path), nullptr);
  EXPECT_NE(written.root.find_path(path)->find_value(L"deepest"), nullptr);
}

TEST_F(hive_file, a_busy_hive_fails_the_call_and_works_again_once_free) {
  zintra_test::write_file(path("registry/HKCU.lock"), "");
  zintra_test::stopped_lock_holder holder(path("registry/HKCU.lock"));
  ASSERT_TRUE(holder.holds());

  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\zintra.desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_LOCK_VIOLATION);
  // Reading needs no lock; the next change fails without another wait.
  EXPECT_TRUE(opens(L"Software"));
  EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes"), ERROR_LOCK_VIOLATION);

  holder.end();
  key = create_key(L"Software\\zintra.desktop");
  EXPECT_NE(key, nullptr);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_TRUE(opens(L"Software\\zintra.desktop"));
}

TEST_F(hive_file, the_temporary_file_never_writes_through_a_link_and_gets_the_users_rights) {
  const std::string outside = path("outside.txt");
  zintra_test::write_file(outside, "untouched");
  fs::create_directories(path("registry"));
  // The link waits under the name of the temporary file, so writing through it would overwrite the
  // file outside.
  fs::create_symlink(outside, hive_path() + ".tmp");

  // Under this mask a file created as 0644 would end up as 0600, so the mode checked below cannot
  // come from creation alone.
  const mode_t old_mask = ::umask(0077);
  HKEY key = create_key(L"Software\\zintra.desktop");
  // The result is kept and checked later, so that the old mask is back before any check runs.
  const LONG closed = RegCloseKey(key);
  ::umask(old_mask);
  EXPECT_EQ(closed, ERROR_SUCCESS);

  EXPECT_EQ(zintra_test::read_file(outside), "untouched");
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a link and report the regular file behind
  // it.
  ASSERT_EQ(::lstat(hive_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_NE(hive().find("zintra.desktop"), std::string::npos);
}

}  // namespace
