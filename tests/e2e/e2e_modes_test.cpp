// The installer executable run with its windowless switches on a fresh
// profile root, checked the way a user would check the machine afterwards.

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iostream>

#include "tests/e2e/e2e_support.h"
#include "tests/support/programs.h"

namespace {

namespace fs = std::filesystem;
using e2e::layout;
using strings = std::vector<std::string>;

// This text names the folder below updates and is compared with DisplayVersion and update_version.
// The rows for VersionMajor, VersionMinor and VersionPatch repeat its first three parts as "23",
// "2" and "0", so a new version has to change them too.
const QString version = "23.2.0.48119";

// The layout builds its paths with slashes, while links and registry values hold backslashes:
// "/r/Desktop" becomes "\r\Desktop". No drive letter is added.
QString win(const std::string& linux_path) { return QString::fromStdString(linux_path).replace('/', '\\'); }

class e2e_modes : public e2e::installer_fixture {
 protected:
  void SetUp() override {
    e2e::installer_fixture::SetUp();
    at = std::make_unique<layout>(root());
  }

  // Blocks until the installer ends or the default time-out of e2e::run, 60 seconds, has passed.
  // After a time-out `finished` is false and exit_code is -1, which is why the tests assert
  // `finished` before they look at the code.
  e2e::run_result installer(const QStringList& args, const std::string& faults = {}) {
    return e2e::run(zintra_test::installer_exe(), args, root(), faults);
  }
  // The first line expected in the log of a run: the executable's path and the arguments joined by
  // single spaces, without quotes.
  std::string command_line(const QStringList& args) const {
    return (QStringList{zintra_test::installer_exe()} + args).join(' ').toStdString();
  }

  // Every file of the payload, whole, in `folder`, and the installer's copy.
  void expect_installed_files(const std::string& folder) {
    const auto files = e2e::payload_files();
    // payload_files() ignores directory errors and then returns an empty list. Without this check
    // the loop below would compare nothing and the test would pass.
    EXPECT_FALSE(files.empty());
    for (const std::string& file : files)
      EXPECT_EQ(zintra_test::read_file(folder + "/" + file), zintra_test::read_file(e2e::payload_folder() + "/" + file))
          << file;
    EXPECT_EQ(zintra_test::read_file(folder + "/zintrasetup.exe"),
              zintra_test::read_file(zintra_test::installer_exe().toStdString()));
  }

  // The form for modes that install into bin. It also checks that the staging folder is gone,
  // which the form with a folder leaves out.
  void expect_installed_files() {
    expect_installed_files(at->bin);
    EXPECT_TRUE(fs::is_regular_file(at->bin_file("zintra.exe")));
    EXPECT_TRUE(fs::is_regular_file(at->bin_file("zintrasetup.exe")));
    // The copy of the installer is the installer itself.
    EXPECT_EQ(zintra_test::read_file(at->bin_file("zintrasetup.exe")),
              zintra_test::read_file(zintra_test::installer_exe().toStdString()));
    // The exit path removes the staging folders.
    EXPECT_FALSE(fs::exists(at->install));
  }

  // Compares the seven links of an install field by field. A link added to this table belongs in
  // expect_no_links() as well, which repeats the paths.
  void expect_links() {
    const QString exe = win(at->bin_file("zintra.exe"));
    const QString setup = win(at->bin_file("zintrasetup.exe"));
    struct row {
      std::string path;
      QString target, arguments, description;
      int icon_index;
      // True for links that carry the title and the application ID. For the others the property
      // object has to be empty, so a property written to the wrong link fails too.
      bool properties;
    };
    const std::string quick = at->root + "/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch";
    const row rows[] = {
        {at->programs + "/Zintra/Zintra.lnk", exe, "", "Zintra", 0, false},
        {at->programs + "/Zintra/Uninstall Zintra.lnk", setup, "-uninstall", "Uninstall Zintra.lnk", 1, false},
        {at->root + "/AppData/Roaming/Microsoft/Windows/Start Menu/Zintra.lnk", exe, "", "Zintra", 0, false},
        {quick + "/Zintra.lnk", exe, "", "Zintra", 0, true},
        {at->desktop + "/Zintra.lnk", exe, "", "Zintra", 0, true},
        {at->taskbar_pins + "/Zintra.lnk", exe, "", "Zintra", 0, true},
        {at->start_pins + "/Zintra.lnk", exe, "", "Zintra", 0, true},
    };
    for (const row& r : rows) {
      QJsonObject link = e2e::read_link(r.path);
      // ASSERT leaves only this helper: the remaining rows go unchecked, but the calling test
      // continues after the call.
      ASSERT_FALSE(link.isEmpty()) << r.path;
      EXPECT_EQ(link.value("target").toString(), r.target) << r.path;
      EXPECT_EQ(link.value("arguments").toString(), r.arguments) << r.path;
      EXPECT_EQ(link.value("description").toString(), r.description) << r.path;
      // The icon is taken from the link's own target: index 0 of zintra.exe, or index 1 of
      // zintrasetup.exe for the uninstall link.
      EXPECT_EQ(link.value("icon_location").toString(), r.target) << r.path;
      // The default of -1 keeps a link without an icon index from passing as one with index 0.
      EXPECT_EQ(link.value("icon_index").toInt(-1), r.icon_index) << r.path;
      QJsonObject props = link.value("properties").toObject();
      if (r.properties) {
        EXPECT_EQ(props.value("System.Title").toString(), "Zintra") << r.path;
        EXPECT_EQ(props.value("System.AppUserModel.ID").toString(), "Zintra.Client") << r.path;
      } else {
        EXPECT_TRUE(props.isEmpty()) << r.path;
      }
    }
  }

  void expect_no_links() {
    for (const std::string& p :
         {at->programs + "/Zintra/Zintra.lnk", at->programs + "/Zintra/Uninstall Zintra.lnk",
          at->root + "/AppData/Roaming/Microsoft/Windows/Start Menu/Zintra.lnk",
          at->root + "/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/Zintra.lnk",
          at->desktop + "/Zintra.lnk", at->taskbar_pins + "/Zintra.lnk", at->start_pins + "/Zintra.lnk"})
      EXPECT_FALSE(fs::exists(p)) << p;
  }

  // Every value a full install writes, byte for byte.
  void expect_install_registry() {
    // The hive reads its file once, in the constructor, so it must be created after the installer
    // run whose values it is to show.
    e2e::hive h(root());
    const QString exe = win(at->bin_file("zintra.exe"));
    const QString setup = win(at->bin_file("zintrasetup.exe"));
    const QString quoted = '"' + exe + '"';
    const QString help = "https://zintra.example/help";
    const QString uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop";
    struct row {
      QString key, name, type;
      QByteArray data;
    };
    // Builds the expected bytes of a REG_SZ value, terminating zero included: "23" gives 32 00 33
    // 00 00 00.
    auto sz = [](const QString& text) { return e2e::utf16_with_zero(text); };
    const row rows[] = {
        {"Software\\zintra.desktop", "path", "REG_SZ", sz(exe)},
        {"Software\\zintra.desktop", "referer", "REG_SZ", sz("zintra.desktop")},
        {"Software\\zintra.desktop", "referer_first", "REG_SZ", sz("zintra.desktop")},
        {"Software\\Microsoft\\Windows\\CurrentVersion\\Run", "zintra.desktop", "REG_SZ", sz(quoted + " /startup")},
        {"Software\\Classes\\zintra", "", "REG_SZ", sz("URL:Zintra Link")},
        {"Software\\Classes\\zintra", "URL Protocol", "REG_SZ", sz("")},
        {"Software\\Classes\\zintra\\DefaultIcon", "", "REG_SZ", sz(exe)},
        {"Software\\Classes\\zintra\\shell\\open\\command", "", "REG_SZ", sz(quoted + " -urlcommand \"%1\"")},
        {"Software\\Classes\\pelmar", "", "REG_SZ", sz("URL:Pelmar Link")},
        {"Software\\Classes\\pelmar", "URL Protocol", "REG_SZ", sz("")},
        {"Software\\Classes\\pelmar\\DefaultIcon", "", "REG_SZ", sz(exe)},
        {"Software\\Classes\\pelmar\\shell\\open\\command", "", "REG_SZ", sz(quoted + " -urlcommand \"%1\"")},
        {uninstall, "DisplayName", "REG_SZ", sz("Zintra (version " + version + ")")},
        {uninstall, "DisplayIcon", "REG_SZ", sz(quoted)},
        {uninstall, "DisplayVersion", "REG_SZ", sz(version)},
        {uninstall, "VersionMajor", "REG_SZ", sz("23")},
        {uninstall, "VersionMinor", "REG_SZ", sz("2")},
        {uninstall, "VersionPatch", "REG_SZ", sz("0")},
        {uninstall, "Publisher", "REG_SZ", sz("Borvik LLC")},
        {uninstall, "InstallLocation", "REG_SZ", sz(win(at->bin))},
        {uninstall, "UninstallString", "REG_SZ", sz('"' + setup + "\" -uninstall")},
        {uninstall, "NoModify", "REG_DWORD", e2e::dword(1)},
        {uninstall, "NoRepair", "REG_DWORD", e2e::dword(1)},
        {uninstall, "HelpLink", "REG_SZ", sz(help)},
        {uninstall, "URLInfoAbout", "REG_SZ", sz(help)},
        {uninstall, "URLUpdateInfo", "REG_SZ", sz(help)},
    };
    for (const row& r : rows) {
      auto v = h.value(r.key, r.name);
      ASSERT_TRUE(v.has_value()) << r.key.toStdString() << " " << r.name.toStdString();
      EXPECT_EQ(v->type, r.type) << r.key.toStdString() << " " << r.name.toStdString();
      // Comparing hex text makes a failure print readable bytes, which raw data with zero bytes in
      // it would not.
      EXPECT_EQ(v->data.toHex().toStdString(), r.data.toHex().toStdString())
          << r.key.toStdString() << " " << r.name.toStdString();
    }
    // The rows above find missing or wrong values, and these counts find extra ones. The table has
    // 3 rows for the product key and 14 for the uninstall key, so a new value there needs both a
    // row and a higher count.
    EXPECT_EQ(h.value_names("Software\\zintra.desktop").size(), 3);
    EXPECT_EQ(h.value_names(uninstall).size(), 14);
  }

  // Held by pointer because layout has no default constructor and needs root(), which is asked for
  // in SetUp().
  std::unique_ptr<layout> at;
};

TEST_F(e2e_modes, appx_installs_files_and_links_without_registry_or_launch) {
  auto result = installer({"-appx"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  expect_installed_files();
  expect_links();
  e2e::hive h(root());
  EXPECT_FALSE(h.value("Software\\zintra.desktop", "path").has_value());
  EXPECT_FALSE(h.value("Software\\Microsoft\\Windows\\CurrentVersion\\Run", "zintra.desktop").has_value());
  // Here the key itself must be missing, which is stricter than the value checks above: those
  // would accept an existing key without that value.
  EXPECT_FALSE(h.has_key("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop"));
  EXPECT_TRUE(e2e::processes_below(root()).empty());
  // Comparing the whole log proves that this was the only logged run and that it wrote nothing
  // between its command line and "ok".
  EXPECT_EQ(e2e::all_log_lines(root()), (strings{command_line({"-appx"}), "ok"}));
}

TEST_F(e2e_modes, appx_again_closes_the_running_messenger_over_the_channel_and_replaces_its_files) {
  ASSERT_EQ(installer({"-appx"}).exit_code, 0);
  QProcess messenger;
  // Returns only after the messenger has printed "ready". An installer started earlier could find
  // nobody to ask over the channel.
  ASSERT_TRUE(e2e::start_messenger(messenger, at->bin_file("zintra.exe"), root()));
  // Taken while the process runs, because QProcess reports 0 as the ID once it has ended.
  const int pid = static_cast<int>(messenger.processId());
  struct stat before {};
  ASSERT_EQ(::stat(at->bin_file("zintra.exe").c_str(), &before), 0);

  auto result = installer({"-appx"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  // Asked over the channel, the messenger ended by itself with exit code 0.
  EXPECT_TRUE(messenger.waitForFinished(5000));
  // A messenger ended by a signal would be reported as CrashExit, so NormalExit tells a requested
  // end from a kill.
  EXPECT_EQ(messenger.exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(e2e::wait_until_gone(pid, 1000));
  struct stat after {};
  ASSERT_EQ(::stat(at->bin_file("zintra.exe").c_str(), &after), 0);
  // Another inode number shows that a new file took the place of the old one. Rewriting the old
  // file in place would have kept the number.
  EXPECT_NE(before.st_ino, after.st_ino);
  expect_installed_files();
  // Two runs have logged by now, so only the last line is compared and not the whole log.
  EXPECT_EQ(e2e::all_log_lines(root()).back(), "ok");
}

TEST_F(e2e_modes, update_unpacks_the_new_version_and_records_it) {
  auto result = installer({"-update"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  const std::string folder = at->updates + "/" + version.toStdString();
  expect_installed_files(folder);
  // An update only places the new files under updates/23.2.0.48119. It must not create bin, and
  // the missing "path" value checked below shows that it does not register an install either.
  EXPECT_FALSE(fs::exists(at->bin));
  e2e::hive h(root());
  auto v = h.value("Software\\zintra.desktop", "update_version");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->type, "REG_SZ");
  EXPECT_EQ(v->data.toHex().toStdString(), e2e::utf16_with_zero(version).toHex().toStdString());
  EXPECT_FALSE(h.value("Software\\zintra.desktop", "path").has_value());
  EXPECT_EQ(e2e::all_log_lines(root()), (strings{command_line({"-update"}), "ok"}));
  EXPECT_TRUE(e2e::processes_below(root()).empty());
}

TEST_F(e2e_modes, autoinstall_changes_nothing_in_a_windowless_mode) {
  // The arguments are logged in the order given, so the expected command line has to list them in
  // the same order.
  auto result = installer({"-autoinstall", "-update"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(at->updates + "/" + version.toStdString() + "/zintra.exe"));
  EXPECT_EQ(e2e::all_log_lines(root()), (strings{command_line({"-autoinstall", "-update"}), "ok"}));
}

TEST_F(e2e_modes, update_final_installs_starts_the_messenger_and_hands_the_updates_folder_to_a_copy) {
  // A folder of an older version makes sure there is something to delete, so that the later check
  // for a missing updates folder proves a removal.
  zintra_test::write_file(at->updates + "/23.1.0.1/zintra.exe", "old version");
  auto result = installer({"-update_final"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  expect_installed_files();
  expect_links();
  expect_install_registry();
  // The messenger runs from the bin folder.
  EXPECT_TRUE(e2e::wait_for([&] { return !e2e::processes_below(at->bin).empty(); }, 5000));
  // The temporary copy passed the guard and removed the updates folder.
  EXPECT_TRUE(e2e::wait_for([&] { return !fs::exists(at->updates); }, 10000));
  // The copy outlives the installer that started it. Waiting for its end here lets it finish its
  // log before the lines are read.
  EXPECT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at->temp).empty(); }, 10000));
  auto lines = e2e::all_log_lines(root());
  // The installer and its temporary copy both write log lines, so each expected line is searched
  // for and no order between them is required.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ok delete_updates"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), command_line({"-update_final"})), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ok"), lines.end());
}

TEST_F(e2e_modes, uninstall_after_an_install_removes_entries_links_folders_and_ends_the_messenger) {
  ASSERT_EQ(installer({"-update_final"}).exit_code, 0);
  ASSERT_TRUE(e2e::wait_for([&] { return !e2e::processes_below(at->bin).empty(); }, 5000));
  // A process in bin may not have created its semaphore yet. Waiting for it makes the later check
  // that the semaphore is gone meaningful.
  ASSERT_TRUE(e2e::wait_for(e2e::messenger_semaphore_exists, 10000));
  // Lets the copy started by the install end first, so that it cannot interfere with the uninstall
  // that follows.
  ASSERT_TRUE(e2e::wait_for([&] { return e2e::processes_below(at->temp).empty(); }, 10000));
  // Gives the local product folder content, so its absence afterwards shows that a folder with
  // files in it was removed.
  zintra_test::write_file(at->local_product + "/cache/data", "x");

  auto result = installer({"-uninstall"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  // Checked without waiting: the messenger has to be gone by the time the installer returns. Only
  // the product folder and the temporary copy are given more time below.
  EXPECT_TRUE(e2e::processes_below(at->bin).empty());
  EXPECT_FALSE(e2e::messenger_semaphore_exists());
  e2e::hive h(root());
  EXPECT_FALSE(h.has_key("Software\\zintra.desktop"));
  EXPECT_FALSE(h.has_key("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zintra.desktop"));
  EXPECT_FALSE(h.value("Software\\Microsoft\\Windows\\CurrentVersion\\Run", "zintra.desktop").has_value());
  EXPECT_FALSE(h.has_key("Software\\Classes\\zintra"));
  EXPECT_TRUE(h.has_key("Software\\Classes\\pelmar"));  // only the configured class is removed
  expect_no_links();
  EXPECT_TRUE(fs::is_directory(at->programs + "/Zintra"));  // the menu folder stays
  EXPECT_FALSE(fs::exists(at->local_product));
  // The temporary copy passed the guard and removed the product folder.
  EXPECT_TRUE(e2e::wait_for([&] { return !fs::exists(at->product); }, 10000));
  EXPECT_TRUE(e2e::wait_for([&] { return e2e::processes_below(root()).empty(); }, 10000));
  auto lines = e2e::all_log_lines(root());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ok uninstalltmp"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), command_line({"-uninstall"})), lines.end());
}

TEST_F(e2e_modes, a_failing_step_ends_each_windowless_mode_with_its_code_and_text) {
  struct row {
    QStringList args;
    std::string faults;
    int code;
    std::string last_line;
  };
  // Each row names the mode, the call that is made to fail, the expected exit code and the last
  // log line. "RegOpenKeyExW=Software", for example, ends "-update" with code 7 and "open registry
  // key: Software".
  const row rows[] = {
      {{"-update"}, "RegOpenKeyExW=Software", 7, "open registry key: Software"},
      {{"-appx"}, "FindResourceW", 19, "FILES.7Z not found"},
      {{"-update_final"}, "CreateProcessW", 5, ""},
      {{"-uninstall"}, "GetTempFileNameW", 16, "get temp folder"},
      // A step in the middle of the uninstall chain: its (empty) text ends the log.
      {{"-uninstall"}, "SHGetSpecialFolderPathW", 12, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args.join(' ').toStdString());
    // Processes left by the previous row are ended before their folders are deleted, or they could
    // write into the next row's profile. The logs lie below AppData, so removing it also makes
    // this row's command line the first line again.
    e2e::kill_processes_below(root());
    fs::remove_all(root() + "/AppData");
    fs::remove_all(root() + "/registry");
    auto result = installer(r.args, r.faults);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, r.code);
    auto lines = e2e::all_log_lines(root());
    // An assertion, because front() and back() below need a log that is not empty. Two lines are
    // the minimum: the command line and the failure text.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), command_line(r.args));
    // This text contains a path below the root of the test, which a constant row cannot hold. It
    // is built here, and the row's last_line is not used.
    if (r.code == 5) {
      const std::string quoted = "\"" + at->bin_file("zintra.exe") + "\"";
      EXPECT_EQ(lines.back(), "start process: " + quoted);
    } else {
      EXPECT_EQ(lines.back(), r.last_line);
    }
    // The failure text must be logged once, not again by an outer step, and no "ok" may appear
    // beside it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 1);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "ok"), lines.end());
  }
}

TEST_F(e2e_modes, a_second_appx_after_a_kill_during_unpacking_completes_with_whole_files) {
  QProcess first;
  e2e::start(first, zintra_test::installer_exe(), {"-appx"}, root());
  // Kill it as soon as the unpacking has begun.
  e2e::wait_for([&] { return fs::exists(at->install) || first.state() == QProcess::NotRunning; }, 20000);
  // The wait above also ends when the first run is already over, and kill() then does nothing.
  first.kill();
  first.waitForFinished(5000);
  // The moment of the kill depends on timing. If the first run ended by itself, the rest still
  // checks a plain second install, so this is only noted and does not fail the test.
  if (first.exitStatus() != QProcess::CrashExit) std::cout << "note: the first run ended before the kill\n";

  auto result = installer({"-appx"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0);
  expect_installed_files();
  // The messenger in the bin folder is the whole program: it starts and runs.
  QProcess messenger;
  // Byte comparison has already covered the files. This start also proves that the installed
  // program can be executed and gets as far as "ready".
  EXPECT_TRUE(e2e::start_messenger(messenger, at->bin_file("zintra.exe"), root()));
  messenger.kill();
  messenger.waitForFinished(2000);
  EXPECT_EQ(e2e::all_log_lines(root()).back(), "ok");
}

}  // namespace
