// The clean-up, hand-over and launch steps with real processes on a fresh
// profile root.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "installer/logic/cleanup_steps.h"
#include "installer/logic/option_flags.h"
#include "installer/logic/paths.h"
#include "platform/registry/registry.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "tests/cleanup/record_probe.h"
#include "tests/links/config_values.h"
#include "tests/support/product_fixture.h"

namespace {

namespace fs = std::filesystem;
using cleanup_test::record;
using cleanup_test::wait_for_record;

// Option flags and SystemRoot belong to the whole process, not to the profile. They are therefore
// cleared before and after each case, so that no case depends on which one ran before it.
class cleanup_steps : public zintra_test::product_fixture {
 protected:
  void SetUp() override {
    product_fixture::SetUp();
    installer::logic::set_option_flags({});
    ::unsetenv("SystemRoot");
  }
  void TearDown() override {
    installer::logic::set_option_flags({});
    ::unsetenv("SystemRoot");
    product_fixture::TearDown();
  }

  // Copies the probe program to a Linux path.
  void place_probe(const std::string& to) {
    // copy_file does not create missing folders, so the parent has to exist first.
    fs::create_directories(fs::path(to).parent_path());
    // The copy keeps the run bit of the probe, which the steps need to start it. An earlier copy
    // at the same place is replaced.
    fs::copy_file(CLEANUP_PROBE, to, fs::copy_options::overwrite_existing);
  }

  // Writes the entry an old installation would have left for the current user. The type can be
  // changed so that a case can store a usable command under a type the step must reject. Calling
  // it again for the same key replaces the value.
  void set_uninstall_string(const std::wstring& key_name, const std::wstring& command, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    std::wstring key_path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key_name;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and counts the closing null: a command of 10 characters is stored as 11
    // times the size of wchar_t.
    ASSERT_EQ(RegSetValueExW(key, L"UninstallString", 0, type, reinterpret_cast<const BYTE*>(command.c_str()),
                             static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  std::string product_exe() { return installer::logic::get_product_exe_path().toStdString(); }
};

// --- settings copy -----------------------------------------------------------

TEST_F(cleanup_steps, settings_copy_skips_excluded_names_and_bin_folders) {
  // Each file's content is its own relative path, and the names cover every rule at the top level
  // and below it. Excluded names and "bin" folders are matched with exact case, which is why
  // "sub/Bin/c.txt" and "sub/Config.json" are copied while "sub/bin/b.txt" and "sub/config.json"
  // are not.
  const std::string from = path("old"), to = path("new");
  for (const char* file :
       {"config.json", "app.ini", "keep.txt", "sub/app.ini", "sub/config.json", "sub/dromi-config.json",
        "sub/quorvel.stg", "sub/keep.dat", "sub/deep/x.db", "bin/a.txt", "sub/bin/b.txt", "sub/Bin/c.txt",
        "sub/Config.json"})
    zintra_test::write_file(from + "/" + file, file);
  fs::create_directories(to);
  installer::logic::copy_settings_tree(QString::fromStdString(from), QString::fromStdString(to));

  // Comparing whole sets of relative paths catches a file that is missing as well as one that
  // should not be there.
  std::set<std::string> copied;
  for (auto& e : fs::recursive_directory_iterator(to))
    if (e.is_regular_file()) copied.insert(fs::relative(e.path(), to).string());
  EXPECT_EQ(copied, (std::set<std::string>{"keep.txt", "sub/keep.dat", "sub/deep/x.db", "sub/Bin/c.txt",
                                           "sub/Config.json"}));
  // The set above holds files only, so an empty "bin" folder left in the target would go unnoticed
  // without these two checks.
  EXPECT_FALSE(fs::exists(to + "/bin"));
  EXPECT_FALSE(fs::exists(to + "/sub/bin"));
}

// The same names exist on both sides at two depths, so the rule is checked in the top folder and
// in a subfolder that already exists.
TEST_F(cleanup_steps, settings_copy_never_overwrites) {
  zintra_test::write_file(path("old/settings.ini"), "old");
  zintra_test::write_file(path("old/s/v.ini"), "old");
  zintra_test::write_file(path("new/settings.ini"), "new");
  zintra_test::write_file(path("new/s/v.ini"), "new");
  installer::logic::copy_settings_tree(QString::fromStdString(path("old")), QString::fromStdString(path("new")));
  EXPECT_EQ(zintra_test::read_file(path("new/settings.ini")), "new");
  EXPECT_EQ(zintra_test::read_file(path("new/s/v.ini")), "new");
}

TEST_F(cleanup_steps, settings_copy_of_a_missing_source_does_nothing) {
  installer::logic::copy_settings_tree(QString::fromStdString(path("old")), QString::fromStdString(path("new")));
  // The target must not be created either, not even as an empty folder.
  EXPECT_FALSE(fs::exists(path("new")));
}

TEST_F(cleanup_steps, copy_old_settings_takes_the_old_product_folder) {
  EXPECT_EQ(installer::logic::copy_old_settings().code(), 0);  // no old product: nothing
  // Gives the configuration an old product path. Before this the step had nothing to look for and
  // still returned 0.
  links_test::use_values({{"product_path_old", "Corvane"}});
  const std::string old_folder = installer::logic::get_old_product_folder().toStdString();
  // An empty folder name would make the files below land at "/settings" and "/config.json", so the
  // case stops here.
  ASSERT_FALSE(old_folder.empty());
  zintra_test::write_file(old_folder + "/settings/a.json", "a");
  zintra_test::write_file(old_folder + "/config.json", "c");
  const std::string product = installer::logic::get_product_folder().toStdString();
  fs::create_directories(product);
  installer::error result = installer::logic::copy_old_settings();
  EXPECT_EQ(result.code(), 0);
  EXPECT_TRUE(result.text().isEmpty());
  EXPECT_EQ(zintra_test::read_file(product + "/settings/a.json"), "a");
  // The step uses the same exclusions as copy_settings_tree: the old config.json must not reach
  // the new product folder.
  EXPECT_FALSE(fs::exists(product + "/config.json"));
}

// --- old uninstaller ---------------------------------------------------------

TEST_F(cleanup_steps, old_uninstaller_runs_from_its_command_line_and_is_waited_for) {
  links_test::use_values({{"product_name_old", "corvane"}});
  const std::string probe = path("Old Product/un install.exe");
  place_probe(probe);
  set_uninstall_string(L"corvane.desktop", L"\"" + platform::to_windows_path(probe).value() +
                                               L"\" \"arg one\" two \"a\\\"b\" C:\\x\\\\ \"t\\\\\"");
  EXPECT_EQ(installer::logic::run_old_uninstaller().code(), 0);
  ASSERT_TRUE(fs::exists(path("probe.record")));  // written before the step returned
  record r;
  ASSERT_TRUE(wait_for_record("probe", r));
  EXPECT_EQ(r.arguments, (std::vector<std::string>{"arg one", "two", "a\"b", "C:\\x\\\\", "t\\"}));
}

TEST_F(cleanup_steps, old_uninstaller_that_never_ends_keeps_the_step_waiting) {
  links_test::use_values({{"product_name_old", "corvane"}});
  const std::string probe = path("old/probe.exe");
  place_probe(probe);
  set_uninstall_string(L"corvane.desktop", L"\"" + platform::to_windows_path(probe).value() + L"\" --sleep");
  auto step = std::async(std::launch::async, [] { return installer::logic::run_old_uninstaller().code(); });
  record r;
  ASSERT_TRUE(wait_for_record("probe", r));
  EXPECT_EQ(step.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  ::kill(r.pid, SIGKILL);
  ASSERT_EQ(step.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(step.get(), 0);
}

TEST_F(cleanup_steps, old_uninstaller_skips_what_it_cannot_use) {
  EXPECT_EQ(installer::logic::run_old_uninstaller().code(), 0);  // no old product
  links_test::use_values({{"product_name_old", "corvane"}});
  EXPECT_EQ(installer::logic::run_old_uninstaller().code(), 0);  // no entry
  const std::string probe = path("old/probe.exe");
  place_probe(probe);
  set_uninstall_string(L"corvane.desktop", L"\"" + platform::to_windows_path(probe).value() + L"\"", REG_BINARY);
  EXPECT_EQ(installer::logic::run_old_uninstaller().code(), 0);
  set_uninstall_string(L"corvane.desktop", L"\"" + platform::to_windows_path(path("old/none.exe")).value() + L"\"");
  EXPECT_EQ(installer::logic::run_old_uninstaller().code(), 0);
  EXPECT_FALSE(fs::exists(path("probe.record")));
}

// --- folder removal ----------------------------------------------------------

TEST_F(cleanup_steps, product_folders_are_removed_with_their_content) {
  const std::string product = installer::logic::get_product_folder().toStdString();
  const std::string local = installer::logic::get_local_app_data().toStdString() + "/Zintra";
  // A neighbour in the roaming folder, which must survive to show that the removal stays within
  // the product's own folders.
  const std::string other = installer::logic::get_roaming_app_data().toStdString() + "/Other/keep";
  zintra_test::write_file(product + "/bin/zintra.exe", "x");
  zintra_test::write_file(local + "/cache/a", "x");
  zintra_test::write_file(other, "x");
  EXPECT_EQ(installer::logic::remove_product_folders().code(), 0);
  EXPECT_FALSE(fs::exists(product));
  EXPECT_FALSE(fs::exists(local));
  EXPECT_TRUE(fs::exists(other));
}

// An empty path joined to an application data folder would name that folder itself, and removing
// it would take the data of every other program. The two neighbour files show that nothing is
// touched in either place.
TEST_F(cleanup_steps, empty_product_path_removes_nothing) {
  links_test::use_values({{"product_path", ""}});
  const std::string roaming = installer::logic::get_roaming_app_data().toStdString() + "/Other/keep";
  const std::string local = installer::logic::get_local_app_data().toStdString() + "/Other/keep";
  zintra_test::write_file(roaming, "x");
  zintra_test::write_file(local, "x");
  EXPECT_EQ(installer::logic::remove_product_folders().code(), 0);
  EXPECT_TRUE(fs::exists(roaming));
  EXPECT_TRUE(fs::exists(local));
}

// --- hand-over to a temporary copy ------------------------------------------

TEST_F(cleanup_steps, uninstall_copy_starts_from_a_temp_folder_with_blanks) {
  const std::string spaced_root = root() + "/with blank space";
  fs::create_directories(spaced_root);
  ::setenv("ZINTRA_PROFILE_ROOT", spaced_root.c_str(), 1);
  // The paths are cached, so after the change of ZINTRA_PROFILE_ROOT the old root would still be
  // used without this reset.
  installer::logic::reset_path_caches_for_tests();
  const QString folder = installer::logic::get_product_folder();
  // Makes sure that the blank really reached the product folder. Without one, the argument check
  // below would say nothing about quoting.
  ASSERT_NE(folder.indexOf(' '), -1);

  installer::error result = installer::logic::uninstall_from_temp();
  ASSERT_EQ(result.code(), 0) << result.text().toStdString();
  record r;
  ASSERT_TRUE(wait_for_record("temp_copy", r));
  // The folder with its blanks has to arrive as one argument. Unquoted, "with blank space" would
  // be split into several.
  EXPECT_EQ(r.arguments, (std::vector<std::string>{"-uninstalltmp", folder.toStdString()}));

  // The copy: "zin", hexadecimal digits and ".tmp" in the temporary folder, a
  // byte copy of this program with its run bit, its deletion requested.
  std::string copy;
  // The root is new, so the copy is expected to be the one entry in its temporary folder.
  for (auto& e : fs::directory_iterator(spaced_root + "/AppData/Local/Temp")) copy = e.path().string();
  ASSERT_FALSE(copy.empty());
  const std::string name = fs::path(copy).filename().string();
  EXPECT_EQ(name.rfind("zin", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  // Leaves out the 3 characters of "zin" and the 4 of ".tmp": "zin1A2B.tmp" has 11 characters, and
  // 11 - 7 = 4 leaves "1A2B". Only capital hexadecimal digits are accepted.
  EXPECT_EQ(name.substr(3, name.size() - 7).find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
  EXPECT_EQ(fs::file_size(copy), fs::file_size("/proc/self/exe"));
  EXPECT_EQ(::access(copy.c_str(), X_OK), 0);
  const std::string pending = zintra_test::read_file(spaced_root + "/pending_file_renames.txt");
  // Windows deletes such files at the next restart. Here the request is noted in a text file below
  // the profile root, and the copy's name must appear in it.
  EXPECT_NE(pending.find(name), std::string::npos) << pending;
}

TEST_F(cleanup_steps, delete_updates_copy_gets_its_one_switch) {
  ASSERT_EQ(installer::logic::delete_updates_from_temp().code(), 0);
  record r;
  ASSERT_TRUE(wait_for_record("temp_copy", r));
  EXPECT_EQ(r.arguments, (std::vector<std::string>{"-delete_updates"}));
}

// One call that is made to fail, with the error code and text both hand-over steps must then
// report.
struct hand_over_failure {
  const char* call;
  int code;
  const char* text;
};

class hand_over_failures : public cleanup_steps, public ::testing::WithParamInterface<hand_over_failure> {};

TEST_P(hand_over_failures, report_their_code_and_text) {
  platform::fault::arm(GetParam().call);
  // Both steps run before the loop body does, while the same fault is armed, so they have to share
  // their error handling.
  for (const installer::error& result :
       {installer::logic::uninstall_from_temp(), installer::logic::delete_updates_from_temp()}) {
    EXPECT_EQ(result.code(), GetParam().code);
    EXPECT_EQ(result.text().toStdString(), GetParam().text);
  }
  // Whichever call fails, no copy may have been started, so there must be no record from one.
  EXPECT_FALSE(fs::exists(path("temp_copy.record")));
}

// The first two rows share their text, and only the codes 15 and 16 tell which call failed. The
// call name also becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    calls, hand_over_failures,
    ::testing::Values(hand_over_failure{"GetTempPathW", 15, "get temp folder"},
                      hand_over_failure{"GetTempFileNameW", 16, "get temp folder"},
                      hand_over_failure{"GetModuleFileNameW", 17, "get this module name"},
                      hand_over_failure{"CopyFileW", 11, "copy installer to temp folder"},
                      hand_over_failure{"CreateProcessW", 18, "start installer from temp folder"}),
    [](const auto& info) { return std::string(info.param.call); });

// --- product start -----------------------------------------------------------

TEST_F(cleanup_steps, product_starts_without_arguments_in_the_windows_folder) {
  // The probe stands in for the product at the path the step starts, so its record shows the
  // arguments and the working folder.
  place_probe(product_exe());
  installer::error result = installer::logic::start_product();
  ASSERT_EQ(result.code(), 0) << result.text().toStdString();
  record r;
  ASSERT_TRUE(wait_for_record("probe", r));
  EXPECT_TRUE(r.arguments.empty());
  // SetUp removed SystemRoot, so the step has to fall back to the WINDOWS folder below the profile
  // root.
  EXPECT_EQ(r.folder, path("drive_c/WINDOWS"));
}

TEST_F(cleanup_steps, product_starts_with_startup_when_the_installer_got_it) {
  place_probe(product_exe());
  installer::logic::option_flags flags;
  flags.startup = true;
  installer::logic::set_option_flags(flags);
  const std::string system_root = path("Windows Root");
  // The folder becomes the working folder of the new process, so it has to exist before the start.
  fs::create_directories(system_root);
  ::setenv("SystemRoot", system_root.c_str(), 1);
  ASSERT_EQ(installer::logic::start_product().code(), 0);
  record r;
  ASSERT_TRUE(wait_for_record("probe", r));
  EXPECT_EQ(r.arguments, (std::vector<std::string>{"/startup"}));
  // With SystemRoot set, its value is used instead of the fallback folder, blank included.
  EXPECT_EQ(r.folder, system_root);
}

TEST_F(cleanup_steps, product_start_failure_names_the_quoted_program) {
  // Nothing was placed at the product's path in this case, so the start itself has to fail.
  installer::error result = installer::logic::start_product();
  EXPECT_EQ(result.code(), 5);
  EXPECT_EQ(result.text(), "start process: \"" + installer::logic::get_product_exe_path() + "\"");
}

}  // namespace
