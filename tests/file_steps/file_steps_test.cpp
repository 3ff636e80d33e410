// The file steps on a fresh profile root, with payloads made by 7z at test
// time and failures produced through the stand-in's fault injection.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/config.h"
#include "installer/logic/file_steps.h"
#include "installer/logic/kept_backups.h"
#include "installer/logic/paths.h"
#include "installer/logic/registry_steps.h"
#include "platform/files/resources.h"
#include "platform/system/fault_injection.h"
#include "tests/file_steps/file_steps_fixture.h"
#include "tests/support/required.h"

namespace {

using namespace file_steps_testing;

// Runs a full install and checks both halves of it: the payload unpacked into bin, and the
// installer's own executable copied next to it.
TEST_F(file_steps_test, install_files_writes_the_payload_and_the_installer_copy) {
  installer::error e = install_files();
  ASSERT_TRUE(e.is_ok()) << e.code() << " " << s(e.text());
  EXPECT_EQ(zintra_test::read_file(bin(s(get_product_exe_name()))), "the messenger");
  EXPECT_EQ(zintra_test::read_file(bin("libs/zintra.exe")), "nested, keeps its name");
  EXPECT_EQ(zintra_test::read_file(bin("libs/a.dll")), "new a");
  EXPECT_EQ(zintra_test::read_file(bin("translations/en.qm")), "english");
  // The file's existence is asserted first because fs::file_size throws on a missing file. An
  // entry without data must still give a file.
  ASSERT_TRUE(fs::is_regular_file(bin("empty.flag")));
  EXPECT_EQ(fs::file_size(bin("empty.flag")), 0u);
  EXPECT_FALSE(fs::exists(bin("empty folder")));  // folders of the archive are not reproduced
  // /proc/self/exe is the running test binary, which plays the installer here, so the copy has to
  // match it byte for byte.
  EXPECT_EQ(zintra_test::read_file(bin(s(get_installer_exe_name()))), zintra_test::read_file("/proc/self/exe"));
  // One staging folder for the payload, one for the installer copy.
  EXPECT_EQ(staging_folders().size(), 2u);
  // The pattern is anchored only at its end: the path before the guid is free, but nothing may
  // follow it.
  for (const auto& folder : staging_folders())
    EXPECT_TRUE(QRegularExpression(guid_pattern + "$").match(QString::fromStdString(folder)).hasMatch()) << folder;
}

// Only the top-level "zintra.exe" takes the configured executable name.
TEST_F(file_steps_test, top_level_messenger_takes_the_configured_name) {
  std::string document(config::embedded_document());
  const std::string from = R"("installer_product_exe_win": "zintra.exe")";
  const auto at = document.find(from);
  // Without a match the position would be npos and the replace below would throw, so a changed
  // spelling or spacing in the embedded document stops the test here.
  ASSERT_NE(at, std::string::npos);
  document.replace(at, from.size(), R"("installer_product_exe_win": "zintra_messenger.exe")");
  config::replace_config(std::make_unique<config::configuration>(false, document.data(), document.size()));
  ASSERT_EQ(get_product_exe_name(), "zintra_messenger.exe");
  installer::error e = install_files();
  // The reset comes before the result is asserted, because a failing ASSERT returns from the test
  // at once and would leave the changed name to later tests.
  config::reset_config();
  ASSERT_TRUE(e.is_ok()) << s(e.text());
  EXPECT_EQ(zintra_test::read_file(bin("zintra_messenger.exe")), "the messenger");
  EXPECT_FALSE(fs::exists(bin("zintra.exe")));
  EXPECT_EQ(zintra_test::read_file(bin("libs/zintra.exe")), "nested, keeps its name");
}

TEST_F(file_steps_test, replaced_file_keeps_old_content_in_staging_folder) {
  zintra_test::write_file(bin("libs/a.dll"), "old a");
  zintra_test::write_file(bin("kept.txt"), "not in the archive");
  ASSERT_TRUE(install_files().is_ok());
  EXPECT_EQ(zintra_test::read_file(bin("libs/a.dll")), "new a");
  EXPECT_EQ(zintra_test::read_file(bin("kept.txt")), "not in the archive");
  int backups = 0;
  // Guid names do not tell the payload's staging folder from the installer copy's, so each folder
  // is searched for the backup.
  for (const auto& folder : staging_folders()) {
    if (!fs::exists(folder + "/libs/a.dll.tmp")) continue;
    ++backups;
    EXPECT_EQ(zintra_test::read_file(folder + "/libs/a.dll.tmp"), "old a");
    EXPECT_FALSE(fs::exists(folder + "/libs/a.dll"));  // moved over the destination
  }
  // Had no folder held a backup, the loop would have checked nothing and passed; the count rules
  // that out and also a second backup.
  EXPECT_EQ(backups, 1);
}

// The file a process runs, as its /proc entry names it ("" when it has none).
std::string running_file(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// The identity (device and inode) of the file a process runs.
std::pair<dev_t, ino_t> running_file_id(pid_t pid) {
  struct stat st {};
  if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

TEST_F(file_steps_test, running_executable_is_replaced) {
  const std::string exe = bin(s(get_product_exe_name()));
  fs::create_directories(bin());
  fs::copy_file("/bin/sleep", exe);
  struct stat original {};
  ASSERT_EQ(::stat(exe.c_str(), &original), 0);
  pid_t child = fork();
  if (child == 0) {
    execl(exe.c_str(), "zintra.exe", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  struct child_end {
    pid_t pid;
    ~child_end() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } end{child};
  // Only a running program's file is in use: wait until the child runs it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (running_file(child) != exe && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(running_file(child), exe);

  installer::error e = install_files();
  EXPECT_TRUE(e.is_ok()) << s(e.text());
  EXPECT_EQ(zintra_test::read_file(exe), "the messenger");
  // The child still runs, from the old file moved aside (not deleted).
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);
  EXPECT_EQ(running_file_id(child), std::make_pair(original.st_dev, original.st_ino));
  const std::string moved = running_file(child);
  EXPECT_NE(moved, exe);
  EXPECT_EQ(moved.find(" (deleted)"), std::string::npos) << moved;
  EXPECT_TRUE(fs::exists(moved)) << moved;
}

TEST_F(file_steps_test, copy_installer_with_empty_old_name_does_nothing) {
  // The case holds only while the configuration has no old installer name, so that is asserted
  // before the call.
  ASSERT_TRUE(get_old_installer_exe_name().isEmpty());
  EXPECT_TRUE(copy_installer(get_bin_folder(), true).is_ok());
  // Success must come without side effects: neither the install folder, where staging folders go,
  // nor bin may have been created on the way.
  EXPECT_FALSE(fs::exists(s(get_install_folder())));
  EXPECT_FALSE(fs::exists(bin()));
}

TEST_F(file_steps_test, copy_installer_to_bin_replaces_an_older_copy) {
  zintra_test::write_file(bin(s(get_installer_exe_name())), "old installer");
  ASSERT_TRUE(copy_installer_to_bin().is_ok());
  EXPECT_EQ(zintra_test::read_file(bin(s(get_installer_exe_name()))), zintra_test::read_file("/proc/self/exe"));
  // A lone installer copy makes one staging folder, where a full install makes two. The assertion
  // also protects the index 0 used below.
  ASSERT_EQ(staging_folders().size(), 1u);
  EXPECT_EQ(zintra_test::read_file(staging_folders()[0] + "/" + s(get_installer_exe_name()) + ".tmp"), "old installer");
}

// An archive must not steer where its entries land.
TEST_F(file_steps_test, entries_outside_the_target_are_refused) {
  // The names cover a plain step up, a path that goes down one level and up two, an absolute path,
  // a step up with a backslash, and a drive letter.
  for (const char* bad : {"../escaped.txt", "libs/../../escaped.txt", "/tmp/zintra-absolute.txt", "..\\escaped.txt",
                          "C:\\escaped.txt"}) {
    SCOPED_TRACE(bad);
    use_payload({{"a.txt", "a"}, {"b.txt", "evil"}}, "b.txt", bad);
    installer::error e = install_files();
    expect_text(e, 1, "open archive: files\\.7z");
    // The entry a.txt has a harmless name, yet bin must not exist: one bad name refuses the whole
    // archive before anything is written.
    EXPECT_FALSE(fs::exists(bin()));
    EXPECT_FALSE(fs::exists("/tmp/zintra-absolute.txt"));
    // bin lies directly below the product folder, so this is where "../escaped.txt" would land if
    // it were followed from bin.
    EXPECT_FALSE(fs::exists(s(get_product_folder()) + "/escaped.txt"));
  }
}

// Dots within a part are no way out.
TEST_F(file_steps_test, names_with_dots_inside_the_target_are_written) {
  // A plain search for ".." would catch all three names. Only a part that is exactly ".." climbs,
  // so leading dots, inner or trailing dots and a part of three dots are ordinary names.
  use_payload({{"..hidden/a.txt", "a"}, {"b..c/d..", "d"}, {"e/...", "e"}});
  installer::error e = install_files();
  ASSERT_TRUE(e.is_ok()) << s(e.text());
  EXPECT_EQ(zintra_test::read_file(bin("..hidden/a.txt")), "a");
  EXPECT_EQ(zintra_test::read_file(bin("b..c/d..")), "d");
  EXPECT_EQ(zintra_test::read_file(bin("e/...")), "e");
}

TEST_F(file_steps_test, damaged_payload_writes_nothing) {
  // The text starts with the 7z signature, so a check of the signature alone would accept it; it
  // is what follows that cannot be opened.
  std::string junk = "7z\xBC\xAF\x27\x1C not really";
  platform::set_module_resource(L"FILES", L"FILES.7z", junk.data(), junk.size());
  expect_text(install_files(), 1, "open archive: files\\.7z");
  // Not even the product folder exists, which pins the order: the archive is opened before the
  // first folder is made.
  EXPECT_FALSE(fs::exists(s(get_product_folder())));
}

TEST_F(file_steps_test, update_files_go_into_the_version_folder) {
  ASSERT_TRUE(install_update_files().is_ok());
  EXPECT_EQ(zintra_test::read_file(s(get_updates_folder()) + "/23.2.0.48119/libs/a.dll"), "new a");
  EXPECT_TRUE(fs::exists(s(get_updates_folder()) + "/23.2.0.48119/" + s(get_installer_exe_name())));
}

// With an old product detected and no old product folder configured, the
// update goes into the current updates folder, not below the drive's root.
TEST_F(file_steps_test, update_with_old_product_but_no_old_folder_uses_current_updates) {
  ASSERT_TRUE(get_old_product_folder().isEmpty());
  std::string hex;
  // Builds the registry data as hex of UTF-16 little-endian text, low byte first. "C" is 0x43 and
  // gives "4300"; the six characters of C:\old give 24 digits, and the terminator "0000" makes 28,
  // that is 14 bytes.
  for (char c : std::string("C:\\old")) {
    char b[8];
    // Four digits and the terminating null fit the buffer of 8. The cast keeps a character above
    // 0x7f from being sign-extended into more digits.
    snprintf(b, sizeof b, "%02x00", static_cast<unsigned char>(c));
    hex += b;
  }
  hex += "0000";
  // The hive is a JSON file of nested keys and must be in place before is_old_product_installed
  // looks for the old product's key.
  zintra_test::write_file(path("registry/HKCU.json"),
                          R"({"keys":{"Software":{"keys":{")" + s(get_old_product_key_name()) +
                              R"(":{"values":{"path":{"type":"REG_SZ","data":")" + hex +
                              R"("}},"keys":{}}},"values":{}}},"values":{}})");
  ASSERT_TRUE(is_old_product_installed());
  ASSERT_TRUE(install_update_files().is_ok());
  EXPECT_EQ(zintra_test::read_file(s(get_updates_folder()) + "/23.2.0.48119/libs/a.dll"), "new a");
  // An empty old folder followed by "/" and the version would give exactly this path at the root.
  EXPECT_FALSE(fs::exists("/23.2.0.48119"));
}

// Each failure of the steps, with its exact text.
TEST_F(file_steps_test, failures_have_their_codes_and_texts) {
  const QString b = get_bin_folder(), install = get_install_folder();
  // The expected texts are regular expressions, so literal paths are escaped, while guid_pattern
  // is added as it is because it already is a pattern.
  const QString staging = QRegularExpression::escape(install) + "/" + guid_pattern;
  const QString module_path = QDir::cleanPath(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()));
  // Each row arms a fault for `call`, runs `step` and expects `code` with `text`, a regular
  // expression.
  struct failure {
    const char* call;
    // Narrows the fault to calls on this path; an empty subject does not narrow it. For moves, "|"
    // stands between source and target, so "|" and a path picks the moves onto that path.
    QString subject;
    installer::error (*step)();
    int code;
    QString text;
  };
  const QString e = QRegularExpression::escape(b);
  // The slash in install + "/" aims at what lies below the install folder, hence at the staging
  // folder. A failed open is reported with the staging path, a failed write with the final path in
  // bin. Move texts use native separators: four backslashes in the source are two in the pattern
  // and match one in the text.
  const failure cases[] = {
      {"CreateDirectoryW", b, install_files, 2, "create folder: " + e},
      {"CreateDirectoryW", install + "/", install_files, 2, "create folder: " + staging},
      {"CreateFileW", install + "/", install_files, 3, "open file: " + staging + "/empty\\.flag"},
      {"WriteFile", "libs/a.dll", install_files, 4, "write file: " + e + "/libs/a\\.dll"},
      {"CopyFileW", "", install_files, 11, "copy installer to tmp: " + staging + "/zintrasetup\\.exe"},
      {"CopyFileW", "", copy_installer_to_bin, 11, "copy installer to tmp: " + staging + "/zintrasetup\\.exe"},
      {"GetModuleFileNameW", "", copy_installer_to_bin, 17, "get this module name"},
      {"GetModuleFileNameW", "", install_files, 17, "get this module name"},
      {"GetModuleFileNameW", "", replace_installed_files, 17, "get this module name"},
      {"GetModuleHandleW", "", install_files, 19, "get module instance failed"},
      {"FindResourceW", "", install_files, 19, "FILES\\.7Z not found"},
      {"LoadResource", "", install_files, 19, "LoadResource FILES\\.7Z failed"},
      {"LockResource", "", install_files, 19, "LockResource FILES\\.7Z failed"},
      {"SizeofResource", "", install_files, 19, "SizeofResource FILES\\.7Z failed"},
      {"CoCreateGuid", "", install_files, 26, "generate guid"},
      {"CoCreateGuid", "", copy_installer_to_bin, 26, "copy installer: generate guid"},
      {"CoCreateGuid", "", replace_installed_files, 26, "generate guid"},
      {"MoveFileExW", "|" + b + "/libs/a.dll", install_files, 27,
       "move file: " + QRegularExpression::escape(native(install)) + "\\\\" + guid_pattern +
           "\\\\libs\\\\a\\.dll " + QRegularExpression::escape(native(b)) + "\\\\libs\\\\a\\.dll"},
      {"MoveFileExW", "|" + b + "/zintrasetup.exe", copy_installer_to_bin, 27,
       "move file: " + QRegularExpression::escape(native(install)) + "\\\\" + guid_pattern +
           "\\\\zintrasetup\\.exe " + QRegularExpression::escape(native(b)) + "\\\\zintrasetup\\.exe"},
  };
  for (const failure& f : cases) {
    SCOPED_TRACE(std::string(f.call) + " " + s(f.subject));
    // A fault left armed by the row before could fire in this one, and its leftover files could
    // change which step is reached, so both are cleared first.
    platform::fault::clear();
    std::error_code ec;
    fs::remove_all(s(get_product_folder()), ec);
    platform::fault::arm(f.call, s(f.subject));
    expect_text(f.step(), f.code, f.text);
  }
}

TEST_F(file_steps_test, failed_write_leaves_earlier_entries_installed) {
  // Entries are installed in map order, so libs/a.dll is in bin before translations/en.qm fails,
  // and zintra.exe, which sorts after it, is never moved there. The failing entry breaks in its
  // staging file and so leaves nothing in bin.
  platform::fault::arm("WriteFile", "translations/en.qm", 1);
  installer::error e = install_files();
  expect_text(e, 4, "write file: " + QRegularExpression::escape(get_bin_folder()) + "/translations/en\\.qm");
  EXPECT_EQ(zintra_test::read_file(bin("libs/a.dll")), "new a");
  EXPECT_FALSE(fs::exists(bin("translations/en.qm")));
  EXPECT_FALSE(fs::exists(bin(s(get_product_exe_name()))));
}

TEST_F(file_steps_test, failed_move_aside_leaves_destination_untouched) {
  zintra_test::write_file(bin("libs/a.dll"), "old a");
  const QString b = get_bin_folder();
  // With "|" at the end the subject matches moves out of this path, which is the step that puts
  // the old file aside.
  platform::fault::arm("MoveFileExW", s(b) + "/libs/a.dll|");
  installer::error e = install_files();
  // The prefix "exists: " marks a failure while replacing an existing destination. The paths run
  // from bin to the backup, the reverse of a failed move of the new file.
  expect_text(e, 27,
              "exists: move file: " + QRegularExpression::escape(native(b)) + "\\\\libs\\\\a\\.dll " +
                  QRegularExpression::escape(native(get_install_folder())) + "\\\\" + guid_pattern +
                  "\\\\libs\\\\a\\.dll\\.tmp");
  EXPECT_EQ(zintra_test::read_file(bin("libs/a.dll")), "old a");
}

// The new file cannot be moved over the moved-aside old one: the old one goes
// back, or, when even that fails, stays at its backup and is reported.
TEST_F(file_steps_test, failed_move_over_moved_aside_destination_puts_the_old_file_back) {
  const QString b = get_bin_folder();
  const QString text = "exists: move file: " + QRegularExpression::escape(native(get_install_folder())) + "\\\\" +
                       guid_pattern + "\\\\libs\\\\a\\.dll " + QRegularExpression::escape(native(b)) +
                       "\\\\libs\\\\a\\.dll";
  // The backup's move back matches the same subject: one failure fails only
  // the new file's move, two fail the move back as well.
  for (int failures : {1, 2}) {
    SCOPED_TRACE(failures);
    std::error_code ec;
    fs::remove_all(s(get_product_folder()), ec);
    zintra_test::write_file(bin("libs/a.dll"), "old a");
    platform::fault::arm("MoveFileExW", "|" + s(b) + "/libs/a.dll", failures);
    // The error is the same in both passes: it names the new file's move. Whether the old file
    // came back is told only by the kept backup lines.
    expect_text(install_files(), 27, text);
    const std::vector<std::string> kept = take_kept_backup_lines();
    // The payload's failure ends the install before the installer copy makes a staging folder of
    // its own, so the single folder is the payload's.
    ASSERT_EQ(staging_folders().size(), 1u);
    const std::string backup = staging_folders()[0] + "/libs/a.dll.tmp";
    if (failures == 1) {
      EXPECT_EQ(zintra_test::read_file(bin("libs/a.dll")), "old a");
      EXPECT_FALSE(fs::exists(backup));
      EXPECT_TRUE(kept.empty());
    } else {
      EXPECT_FALSE(fs::exists(bin("libs/a.dll")));
      EXPECT_EQ(zintra_test::read_file(backup), "old a");
      // The backup is now the only copy of the old file, so the install folder has to be known as
      // holding one.
      EXPECT_TRUE(install_folder_holds_backups());
      EXPECT_EQ(kept, std::vector<std::string>{"move back failed, install folder kept: " + s(native(QString::fromStdString(backup))) +
                                               " " + s(native(b)) + "\\libs\\a.dll"});
    }
  }
}

TEST_F(file_steps_test, move_file_with_backup_across_file_systems) {
  // /dev/shm (tmpfs) is another file system than a profile root on disk; the
  // same-volume rename is covered by the other cases.
  const std::string from = "/dev/shm/zintra-move-" + std::to_string(::getpid());
  struct stat shm {}, profile {};
  ZINTRA_REQUIRE(::stat("/dev/shm", &shm) == 0 && ::stat(root().c_str(), &profile) == 0 && shm.st_dev != profile.st_dev,
                 "no second file system");
  zintra_test::write_file(from, "moved across");
  zintra_test::write_file(path("target/file"), "old");
  installer::error e = move_file_with_backup(QString::fromStdString(from), QString::fromStdString(path("target/file")),
                                             QString::fromStdString(path("target/file.bak")));
  ASSERT_TRUE(e.is_ok()) << s(e.text());
  EXPECT_EQ(zintra_test::read_file(path("target/file")), "moved across");
  EXPECT_EQ(zintra_test::read_file(path("target/file.bak")), "old");
  EXPECT_FALSE(fs::exists(from));
}

TEST_F(file_steps_test, move_tree_moves_files_and_backs_up_replaced_ones) {
  zintra_test::write_file(path("source/a.txt"), "new a");
  zintra_test::write_file(path("source/sub/b.txt"), "new b");
  zintra_test::write_file(path("source/skip.exe"), "running");
  zintra_test::write_file(path("dest/a.txt"), "old a");
  fs::create_directories(path("dest"));
  const QString top = QString::fromStdString(root());
  // The last argument names one source file to leave where it is. Only a.txt exists on both sides,
  // so it alone gets a backup, at the same relative path below staging with ".tmp" added.
  installer::error e = move_tree(top + "/source", top + "/dest", top + "/staging", top + "/source/skip.exe");
  ASSERT_TRUE(e.is_ok()) << s(e.text());
  EXPECT_EQ(zintra_test::read_file(path("dest/a.txt")), "new a");
  EXPECT_EQ(zintra_test::read_file(path("dest/sub/b.txt")), "new b");
  EXPECT_EQ(zintra_test::read_file(path("staging/a.txt.tmp")), "old a");
  EXPECT_TRUE(fs::exists(path("source/skip.exe")));
  EXPECT_FALSE(fs::exists(path("dest/skip.exe")));

  // A missing source folder is an error, not an empty move, and it carries a code without a text.
  // The empty QString excludes no file.
  installer::error missing = move_tree(top + "/nothing", top + "/dest", top + "/staging", QString());
  EXPECT_EQ(missing.code(), 28);
  EXPECT_TRUE(missing.text().isEmpty());

  zintra_test::write_file(path("source2/c.txt"), "c");
  // The new name staging2 keeps the fault off the folders used above. c.txt replaces nothing in
  // dest, yet the move fails: the backup folder is required even when there is nothing to back up.
  platform::fault::arm("CreateDirectoryW", "staging2");
  installer::error no_backup_folder = move_tree(top + "/source2", top + "/dest", top + "/staging2", QString());
  EXPECT_EQ(no_backup_folder.code(), 28);
  EXPECT_TRUE(no_backup_folder.text().isEmpty());
}

}  // namespace
