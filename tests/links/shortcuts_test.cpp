// The shortcut steps on a fresh profile root: the five links, the pins, the
// menu folder, the usage records, and the version-dependent pin rules (those
// in a process of their own, since the shell features are read once).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <rapidjson/document.h>

#include "config/config.h"
#include "installer/links/shortcuts.h"
#include "installer/logic/paths.h"
#include "platform/registry/registry.h"
#include "platform/shell/com.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "tests/links/config_values.h"
#include "tests/support/product_fixture.h"

namespace {

namespace fs = std::filesystem;

// These paths are relative to the profile root and use forward slashes. The pin folders lie below
// the quick launch folder, so a search of the whole root finds the pins as well as the links.
const std::string programs = "AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
const std::string start_menu = "AppData/Roaming/Microsoft/Windows/Start Menu";
const std::string quick_launch = "AppData/Roaming/Microsoft/Internet Explorer/Quick Launch";
const std::string taskbar_pins = quick_launch + "/User Pinned/TaskBar";
const std::string start_pins = quick_launch + "/User Pinned/StartMenu";
// Both usage record helpers open this one key, so a record added by one can be looked up by the
// other.
const std::wstring user_assist = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist\\{X}\\count";

// Tests call the steps in one of two ways. Direct calls run in the test process and can use armed
// faults. A test that changes the reported version or the shortcut name goes through probe()
// instead, which starts a new process on the same profile files. The checks then read the link
// files, which are JSON here, straight from disk.
class shortcuts : public zintra_test::product_fixture {
 protected:

  // Parse() copies the strings into the document, so the result stays valid after text is gone.
  // ASSERT macros need a void function, so a bad file is only recorded as a failure and the
  // document is still returned.
  rapidjson::Document link(const std::string& relative) {
    rapidjson::Document doc;
    std::string text = zintra_test::read_file(path(relative));
    doc.Parse(text.c_str());
    EXPECT_TRUE(doc.IsObject()) << relative << ": " << text;
    return doc;
  }

  // Every ".lnk" file below the profile root, relative to it.
  std::set<std::string> link_files() {
    // The sorted set makes comparisons independent of the order in which the directory is walked.
    // A file named just ".lnk" has no extension for std::filesystem and is not listed, so a test
    // of that name has to look for the path itself.
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root()))
      if (e.is_regular_file() && e.path().extension() == ".lnk")
        out.insert(fs::relative(e.path(), root()).string());
    return out;
  }

  // QString::replace changes its object in place, hence the copy. Link targets are stored with
  // backslashes, so a product path must pass through here before it is compared with one.
  std::string windows(const QString& path) { return QString(path).replace('/', '\\').toStdString(); }

  // Only the value's name matters to these tests; the four zero bytes are filler. An ASSERT that
  // fails here leaves this helper but not the calling test.
  void add_usage_record(const std::wstring& name) {
    HKEY key = nullptr;
    // RegCreateKeyExW opens the key if it already exists, so records can be added repeatedly or
    // side by side.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, user_assist.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    BYTE data[4] = {};
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_BINARY, data, sizeof data), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  bool has_usage_record(const std::wstring& name) {
    HKEY key = nullptr;
    // A missing key counts as a missing record.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, user_assist.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // With null buffers the query reads no data and only tells whether the value exists.
    bool found = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
  }

  // Runs one step in a fresh process; returns its code (-1 when it did not run).
  int probe(const std::string& step, const std::string& values = {}, const std::string& faults = {}) {
    // LINKS_PROBE must be a string literal, as it is joined to its neighbours when compiled.
    // probe("remove", {}, "GetVersionExW") runs: ZINTRA_FAULTS='GetVersionExW' '<LINKS_PROBE>'
    // remove. The arguments must not contain a single quote, since that would end the shell
    // quoting early.
    std::string command = "ZINTRA_FAULTS='" + faults + "' '" LINKS_PROBE "' " +
                          step + (values.empty() ? "" : " '" + values + "'");
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return -1;
    int code = -1;
    // The step's code is the number printed on standard output, not the exit status. A probe that
    // prints no number, for instance because it could not start, gives -1, which no test takes for
    // success.
    if (std::fscanf(out, "%d", &code) != 1) code = -1;
    ::pclose(out);
    return code;
  }

  // For 6 and 1 this writes {"version": [6, 1]}. It must come before the probe() call that is
  // meant to see it.
  void report_version(int major, int minor) {
    zintra_test::write_file(path("system.json"),
                            "{\"version\": [" + std::to_string(major) + ", " + std::to_string(minor) + "]}");
  }
};

TEST_F(shortcuts, create_writes_five_links_and_pins_the_desktop_link) {
  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);
  // Five links and two pins make seven files. Comparing the whole set also catches a stray link in
  // another folder.
  EXPECT_EQ(link_files(), (std::set<std::string>{
                              programs + "/Zintra/Zintra.lnk",
                              programs + "/Zintra/Uninstall Zintra.lnk",
                              start_menu + "/Zintra.lnk",
                              quick_launch + "/Zintra.lnk",
                              "Desktop/Zintra.lnk",
                              taskbar_pins + "/Zintra.lnk",
                              start_pins + "/Zintra.lnk",
                          }));
  const std::string exe = windows(installer::logic::get_product_exe_path());
  const std::string installer_exe = windows(installer::logic::get_installer_exe_path());
  // Guards the comparisons below: if the product path were empty, a link with an empty target
  // would match it.
  EXPECT_NE(exe.find("\\bin\\zintra.exe"), std::string::npos) << exe;

  // The uninstall link is left out because it starts the installer and has its own checks below.
  // The last entry is spelled as a std::string because a braced list in a range-for needs elements
  // of one type.
  for (const std::string& relative :
       {programs + "/Zintra/Zintra.lnk", start_menu + "/Zintra.lnk", quick_launch + "/Zintra.lnk",
        std::string("Desktop/Zintra.lnk")}) {
    SCOPED_TRACE(relative);
    auto doc = link(relative);
    // Comparing with a std::string compares the text. Where both sides are C strings the macro has
    // to be EXPECT_STREQ, as EXPECT_EQ would compare pointers.
    EXPECT_EQ(doc["target"].GetString(), exe);
    EXPECT_STREQ(doc["arguments"].GetString(), "");
    EXPECT_STREQ(doc["description"].GetString(), "Zintra");
    EXPECT_EQ(doc["icon_location"].GetString(), exe);
    EXPECT_EQ(doc["icon_index"].GetInt(), 0);
  }
  auto uninstall = link(programs + "/Zintra/Uninstall Zintra.lnk");
  EXPECT_EQ(uninstall["target"].GetString(), installer_exe);
  EXPECT_STREQ(uninstall["arguments"].GetString(), "-uninstall");
  // Here the description is the link's file name with its extension, whereas the other links are
  // described by the bare product name.
  EXPECT_STREQ(uninstall["description"].GetString(), "Uninstall Zintra.lnk");
  EXPECT_EQ(uninstall["icon_location"].GetString(), installer_exe);
  EXPECT_EQ(uninstall["icon_index"].GetInt(), 1);

  // Only the quick-launch and desktop links carry the two properties.
  for (const std::string& relative : {quick_launch + "/Zintra.lnk", std::string("Desktop/Zintra.lnk")}) {
    auto doc = link(relative);
    // Must stop the test, because operator[] on a missing member trips an assertion inside
    // RapidJSON.
    ASSERT_TRUE(doc.HasMember("properties")) << relative;
    EXPECT_STREQ(doc["properties"]["System.Title"].GetString(), "Zintra");
    EXPECT_STREQ(doc["properties"]["System.AppUserModel.ID"].GetString(), "Zintra.Client");
  }
  for (const std::string& relative : {programs + "/Zintra/Zintra.lnk", programs + "/Zintra/Uninstall Zintra.lnk",
                                      start_menu + "/Zintra.lnk"})
    EXPECT_FALSE(link(relative).HasMember("properties")) << relative;
  // The taskbar pin is expected to match the desktop link byte for byte, which includes its title
  // and application ID.
  EXPECT_EQ(zintra_test::read_file(path(taskbar_pins + "/Zintra.lnk")),
            zintra_test::read_file(path("Desktop/Zintra.lnk")));
}

TEST_F(shortcuts, remove_leaves_only_the_menu_folder) {
  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);
  ASSERT_EQ(installer::links::remove_shortcuts().code(), 0);
  // The search covers the whole root, so this proves that both pins went along with the five
  // links.
  EXPECT_TRUE(link_files().empty());
  EXPECT_TRUE(fs::is_directory(path(programs + "/Zintra")));
  EXPECT_TRUE(fs::is_empty(path(programs + "/Zintra")));
}

TEST_F(shortcuts, create_twice_overwrites_and_remove_of_nothing_succeeds) {
  // Nothing has been created yet, so removal must accept that every link is missing.
  EXPECT_EQ(installer::links::remove_shortcuts().code(), 0);
  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);
  // The stale target and the new usage record are planted between the two runs, so the checks
  // below can only pass through the work of the second run.
  zintra_test::write_file(path("Desktop/Zintra.lnk"), "{\"target\": \"old\"}");
  add_usage_record(L"P:\\bgure\\mvagen.rkr");
  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);
  // Still seven, so the second run replaced the files and added no copies under other names.
  EXPECT_EQ(link_files().size(), 7u);
  EXPECT_STRNE(link("Desktop/Zintra.lnk")["target"].GetString(), "old");
  EXPECT_FALSE(has_usage_record(L"P:\\bgure\\mvagen.rkr"));
}

// The menu folder linked elsewhere is the user's, as a junction on Windows:
// it stays and the links are written where it leads. A link at a link file's
// or a pin's place goes with the save or the copy that puts the file there.
TEST_F(shortcuts, a_linked_menu_folder_is_written_through_and_links_at_link_files_are_replaced) {
  zintra_test::write_file(path("outside/menu/keep.txt"), "keep");
  zintra_test::write_file(path("outside/Zintra.lnk"), "someone else's");
  fs::create_directories(path(programs));
  fs::create_directories(path(taskbar_pins));
  fs::create_directories(path(start_pins));
  fs::create_directories(path("Desktop"));
  struct place {
    std::string at, to;
  };
  const place places[] = {
      {programs + "/Zintra", path("outside/menu")},             // the menu folder
      {start_menu + "/Zintra.lnk", path("outside/Zintra.lnk")},  // a link file
      {"Desktop/Zintra.lnk", path("outside/desktop.lnk")},       // dangling
      {taskbar_pins + "/Zintra.lnk", path("outside/taskbar.lnk")},
      {start_pins + "/Zintra.lnk", path("outside/start.lnk")},
  };
  for (const place& p : places) fs::create_symlink(p.to, path(p.at));

  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);
  EXPECT_TRUE(fs::is_symlink(path(programs + "/Zintra")));
  for (const std::string& file : {programs + "/Zintra/Zintra.lnk", programs + "/Zintra/Uninstall Zintra.lnk",
                                  start_menu + "/Zintra.lnk", std::string("Desktop/Zintra.lnk"),
                                  taskbar_pins + "/Zintra.lnk", start_pins + "/Zintra.lnk"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(file)))) << file;
    EXPECT_TRUE(link(file).HasMember("target")) << file;
  }
  std::set<std::string> outside;
  for (auto& e : fs::recursive_directory_iterator(path("outside"))) outside.insert(e.path().string());
  EXPECT_EQ(outside, (std::set<std::string>{path("outside/menu"), path("outside/menu/keep.txt"),
                                            path("outside/menu/Zintra.lnk"), path("outside/menu/Uninstall Zintra.lnk"),
                                            path("outside/Zintra.lnk")}));
  EXPECT_EQ(zintra_test::read_file(path("outside/Zintra.lnk")), "someone else's");

  // The removal deletes the links in the linked folder, not the link to it.
  ASSERT_EQ(installer::links::remove_shortcuts().code(), 0);
  EXPECT_TRUE(fs::is_symlink(path(programs + "/Zintra")));
  EXPECT_FALSE(fs::exists(path("outside/menu/Zintra.lnk")));
  EXPECT_FALSE(fs::exists(path("outside/menu/Uninstall Zintra.lnk")));
  EXPECT_EQ(zintra_test::read_file(path("outside/menu/keep.txt")), "keep");
}

TEST_F(shortcuts, com_is_uninitialised_on_every_return) {
  EXPECT_EQ(installer::links::create_shortcuts().code(), 0);
  EXPECT_EQ(platform::com_init_count(), 0);
  EXPECT_EQ(installer::links::remove_shortcuts().code(), 0);
  EXPECT_EQ(platform::com_init_count(), 0);
  // The first half covers the successful returns. With this folder lookup failing, both steps
  // leave early with 12 and the count must still come back to 0.
  platform::fault::arm("SHGetSpecialFolderPathW", "16");
  EXPECT_EQ(installer::links::create_shortcuts().code(), 12);
  EXPECT_EQ(installer::links::remove_shortcuts().code(), 12);
  EXPECT_EQ(platform::com_init_count(), 0);
}

TEST_F(shortcuts, both_steps_clean_the_usage_records_of_the_executable) {
  add_usage_record(L"P:\\bgure\\mvagen.rkr");
  // Differs from the first record only in the file name, so its survival shows that the cleaning
  // picks records by executable and does not empty the key.
  add_usage_record(L"P:\\bgure\\bgure.rkr");
  ASSERT_EQ(installer::links::remove_shortcuts().code(), 0);
  EXPECT_FALSE(has_usage_record(L"P:\\bgure\\mvagen.rkr"));
  EXPECT_TRUE(has_usage_record(L"P:\\bgure\\bgure.rkr"));
}

TEST_F(shortcuts, missing_shell_folder_fails_before_anything_is_touched) {
  // Each folder is made to fail alone. The record that survives shows that the lookups come before
  // the usage cleaning, and the empty link set that they come before any link is written.
  for (const char* csidl : {"2", "11", "16"}) {
    SCOPED_TRACE(csidl);
    add_usage_record(L"P:\\bgure\\mvagen.rkr");
    platform::fault::arm("SHGetSpecialFolderPathW", csidl);
    installer::error result = installer::links::create_shortcuts();
    EXPECT_EQ(result.code(), 12);
    EXPECT_TRUE(result.text().isEmpty());
    EXPECT_TRUE(link_files().empty());
    EXPECT_TRUE(has_usage_record(L"P:\\bgure\\mvagen.rkr"));
    EXPECT_EQ(installer::links::remove_shortcuts().code(), 12);
    // Without this the fault would stay armed into the next round, which is meant to test a
    // different folder.
    platform::fault::clear();
  }
}

TEST_F(shortcuts, menu_folder_that_cannot_be_made_fails_after_the_usage_records) {
  add_usage_record(L"P:\\bgure\\mvagen.rkr");
  // The value names two levels, Zintra\Messenger, and only the last one can be made by the step.
  // With no Zintra folder the step returns 12; once the test creates it, the same value works.
  links_test::use_values({{"installer_menu_folder_win", "Zintra\\Messenger"}});
  installer::error result = installer::links::create_shortcuts();
  EXPECT_EQ(result.code(), 12);
  EXPECT_TRUE(result.text().isEmpty());
  // Unlike a failed folder lookup, this failure comes after the usage records have been cleaned.
  EXPECT_FALSE(has_usage_record(L"P:\\bgure\\mvagen.rkr"));
  EXPECT_TRUE(link_files().empty());

  fs::create_directories(path(programs + "/Zintra"));
  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);
  EXPECT_TRUE(zintra_test::exists(path(programs + "/Zintra/Messenger/Zintra.lnk")));
}

TEST_F(shortcuts, quick_launch_folder_that_cannot_be_found_skips_link_four) {
  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);
  // The first run wrote this link, so it has to go before its absence can show that the second run
  // skipped it.
  fs::remove(path(quick_launch + "/Zintra.lnk"));
  platform::fault::arm("SHGetSpecialFolderPathW", "26");
  EXPECT_EQ(installer::links::create_shortcuts().code(), 0);
  EXPECT_FALSE(zintra_test::exists(path(quick_launch + "/Zintra.lnk")));
  EXPECT_TRUE(zintra_test::exists(path("Desktop/Zintra.lnk")));
}

TEST_F(shortcuts, failures_inside_links_and_pins_do_not_fail_the_step) {
  platform::fault::arm("IPersistFile::Save");
  platform::fault::arm("FolderItemVerb::DoIt");
  EXPECT_EQ(installer::links::create_shortcuts().code(), 0);
  // Code 0 alone would not show that the faults took effect; the missing files do.
  EXPECT_TRUE(link_files().empty());
  platform::fault::clear();
  platform::fault::arm("CoCreateInstance");
  EXPECT_EQ(installer::links::create_shortcuts().code(), 0);
  EXPECT_EQ(installer::links::remove_shortcuts().code(), 0);
}

TEST_F(shortcuts, empty_shortcut_name_names_every_link_dot_lnk) {
  // The empty name is put before ".lnk", giving ".lnk" and "Uninstall .lnk". The menu folder keeps
  // its name because it comes from a separate value.
  ASSERT_EQ(probe("create", "installer_shortcut_win="), 0);
  EXPECT_TRUE(zintra_test::exists(path("Desktop/.lnk")));
  EXPECT_TRUE(zintra_test::exists(path(programs + "/Zintra/Uninstall .lnk")));
  EXPECT_STREQ(link(programs + "/Zintra/Uninstall .lnk")["description"].GetString(), "Uninstall .lnk");
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. The faults are handed to the probe's environment.
struct pin_case {
  const char* name;
  int major, minor;
  const char* faults;
  bool pinned;
};

class pin_rules : public shortcuts, public ::testing::WithParamInterface<pin_case> {};

TEST_P(pin_rules, pins_only_from_windows_7_on) {
  report_version(GetParam().major, GetParam().minor);
  ASSERT_EQ(probe("create", {}, GetParam().faults), 0);
  // Shows that the step did its other work, so a missing pin is due to the version rule and not to
  // a step that stopped early.
  EXPECT_TRUE(zintra_test::exists(path("Desktop/Zintra.lnk")));
  EXPECT_EQ(zintra_test::exists(path(taskbar_pins + "/Zintra.lnk")), GetParam().pinned);
  EXPECT_EQ(zintra_test::exists(path(start_pins + "/Zintra.lnk")), GetParam().pinned);
}

// The last case reports 6.2 just like win8, but the version query fails, and then no pins are
// made.
INSTANTIATE_TEST_SUITE_P(pins, pin_rules,
                         ::testing::Values(pin_case{"win7", 6, 1, "", true}, pin_case{"win8", 6, 2, "", true},
                                           pin_case{"vista", 6, 0, "", false}, pin_case{"xp", 5, 1, "", false},
                                           pin_case{"no_version", 6, 2, "GetVersionExW", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(shortcuts, unpinning_before_vista_uses_the_start_menu_verb) {
  // The pins must exist before the older version is reported, because creating on 5.1 would make
  // none.
  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);  // pinned on 6.2
  report_version(5, 1);
  ASSERT_EQ(probe("remove"), 0);
  EXPECT_FALSE(zintra_test::exists(path(start_pins + "/Zintra.lnk")));
  EXPECT_TRUE(zintra_test::exists(path(taskbar_pins + "/Zintra.lnk")));  // the verb leaves the taskbar
  EXPECT_FALSE(zintra_test::exists(path("Desktop/Zintra.lnk")));
}

TEST_F(shortcuts, unpinning_on_vista_uses_the_pin_object) {
  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);
  // Creating on 6.0 makes no pins, yet removing there clears existing ones, the taskbar pin
  // included.
  report_version(6, 0);
  ASSERT_EQ(probe("remove"), 0);
  EXPECT_TRUE(link_files().empty());
}

TEST_F(shortcuts, unpinning_with_no_version_uses_the_verb) {
  ASSERT_EQ(installer::links::create_shortcuts().code(), 0);
  // A failed version query is treated like a system before Vista: the start menu pin goes and the
  // taskbar pin stays.
  ASSERT_EQ(probe("remove", {}, "GetVersionExW"), 0);
  EXPECT_FALSE(zintra_test::exists(path(start_pins + "/Zintra.lnk")));
  EXPECT_TRUE(zintra_test::exists(path(taskbar_pins + "/Zintra.lnk")));
}

}  // namespace
