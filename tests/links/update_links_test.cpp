// Retargeting, removing and forgetting the usage of the links that start an
// executable, in a folder tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <rapidjson/document.h>

#include "installer/links/update_links.h"
#include "platform/registry/registry.h"
#include "platform/shell/com.h"
#include "platform/shell/shell.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "tests/support/profile_fixture.h"

namespace {

namespace fs = std::filesystem;
using installer::links::update_links_to_exe;

class update_links : public zintra_test::profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    folder = platform::to_windows_path(path("menu")).value();
  }
  void TearDown() override {
    CoUninitialize();
    profile_fixture::TearDown();
  }

  // The target goes into the JSON text unescaped, so callers escape twice: "C:\\\\old" in the
  // source is C:\\old in the file and C:\old once parsed.
  void write_link(const std::string& relative, const std::string& target) {
    zintra_test::write_file(path("menu/" + relative), "{\"target\": \"" + target + "\", \"arguments\": \"\"}");
  }
  rapidjson::Document link(const std::string& relative) {
    rapidjson::Document doc;
    doc.Parse(zintra_test::read_file(path("menu/" + relative)).c_str());
    EXPECT_TRUE(doc.IsObject()) << relative;
    return doc;
  }
  // The temporary document lives until the end of the statement, long enough for its text to be
  // copied into the returned string.
  std::string target(const std::string& relative) { return link(relative)["target"].GetString(); }

  std::wstring folder;
};

TEST_F(update_links, retargets_matching_links_at_every_depth) {
  write_link("a.lnk", "C:\\\\old\\\\zintra.exe");
  write_link("sub/b.lnk", "C:\\\\other\\\\zintra.exe");
  write_link("sub/deeper/c.lnk", "C:\\\\old\\\\Zintra.exe");  // another letter case
  write_link("sub/d.lnk", "zintra.exe");                     // no folder: never matches
  write_link("e.LNK", "C:\\\\old\\\\zintra.exe");             // not ".lnk" exactly
  write_link(".hidden/f.lnk", "C:\\\\old\\\\zintra.exe");     // folders beginning with '.' are skipped

  // The flags mean: retarget instead of remove, and search subfolders; the later false leaves the
  // usage records alone. Next to the folder stand the file name to look for and the new target,
  // and the last argument replaces the link's arguments.
  EXPECT_TRUE(update_links_to_exe(false, true, folder, L"zintra.exe", L"D:\\new\\zintra.exe", false, L"-x"));
  EXPECT_EQ(target("a.lnk"), "D:\\new\\zintra.exe");
  // The old target was in another folder than that of a.lnk, so only the file name decides a
  // match.
  EXPECT_EQ(target("sub/b.lnk"), "D:\\new\\zintra.exe");
  auto retargeted = link("sub/b.lnk");
  EXPECT_STREQ(retargeted["icon_location"].GetString(), "D:\\new\\zintra.exe");
  EXPECT_EQ(retargeted["icon_index"].GetInt(), 0);
  EXPECT_STREQ(retargeted["arguments"].GetString(), "-x");
  // The file name is compared with regard to letter case, so "Zintra.exe" is not "zintra.exe".
  EXPECT_EQ(target("sub/deeper/c.lnk"), "C:\\old\\Zintra.exe");
  EXPECT_EQ(target("sub/d.lnk"), "zintra.exe");
  EXPECT_EQ(target("e.LNK"), "C:\\old\\zintra.exe");
  EXPECT_EQ(target(".hidden/f.lnk"), "C:\\old\\zintra.exe");
}

TEST_F(update_links, without_recursion_only_the_folder_itself) {
  write_link("a.lnk", "C:\\\\old\\\\zintra.exe");
  write_link("sub/b.lnk", "C:\\\\old\\\\zintra.exe");
  EXPECT_TRUE(update_links_to_exe(false, false, folder, L"zintra.exe", L"D:\\n\\zintra.exe", false, L""));
  EXPECT_EQ(target("a.lnk"), "D:\\n\\zintra.exe");
  EXPECT_STREQ(link("a.lnk")["arguments"].GetString(), "");  // empty arguments are left alone
  EXPECT_EQ(target("sub/b.lnk"), "C:\\old\\zintra.exe");
}

TEST_F(update_links, searches_ten_levels_below_the_folder) {
  // Ten folders below "menu", the deepest level still searched. The link in folder 11 keeps its
  // target, and the call returns true all the same.
  std::string ten = "1/2/3/4/5/6/7/8/9/10";
  write_link(ten + "/in.lnk", "C:\\\\old\\\\zintra.exe");
  write_link(ten + "/11/out.lnk", "C:\\\\old\\\\zintra.exe");
  EXPECT_TRUE(update_links_to_exe(false, true, folder, L"zintra.exe", L"D:\\n\\zintra.exe", false, L""));
  EXPECT_EQ(target(ten + "/in.lnk"), "D:\\n\\zintra.exe");
  EXPECT_EQ(target(ten + "/11/out.lnk"), "C:\\old\\zintra.exe");
}

TEST_F(update_links, remove_unpins_and_deletes_matching_links) {
  write_link("a.lnk", "C:\\\\old\\\\zintra.exe");
  write_link("keep.lnk", "C:\\\\old\\\\other.exe");
  // The pin has no target, so it can only be found by the link's file name.
  zintra_test::write_file(platform::shell::start_menu_pin_folder() + "/a.lnk", "{}");
  // Removal has no use for a new target or new arguments, so both are empty.
  EXPECT_TRUE(update_links_to_exe(true, true, folder, L"zintra.exe", L"", false, L""));
  EXPECT_FALSE(fs::exists(path("menu/a.lnk")));
  EXPECT_TRUE(fs::exists(path("menu/keep.lnk")));
  EXPECT_FALSE(fs::exists(platform::shell::start_menu_pin_folder() + "/a.lnk"));
}

TEST_F(update_links, clean_usage_forgets_the_link_name_and_keeps_the_link) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist\\{X}\\count", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  BYTE data[4] = {};
  // ROT13 of "Zintra.lnk".
  ASSERT_EQ(RegSetValueExW(key, L"P:\\zrah\\Mvagen.yax", 0, REG_BINARY, data, sizeof data), ERROR_SUCCESS);
  write_link("Zintra.lnk", "C:\\\\old\\\\zintra.exe");
  // Removal is requested as well, but with the usage flag set the link stays and only its record
  // goes.
  EXPECT_TRUE(update_links_to_exe(true, true, folder, L"zintra.exe", L"", true, L""));
  EXPECT_TRUE(fs::exists(path("menu/Zintra.lnk")));
  // This code means that the value is gone while the key itself can still be read.
  EXPECT_EQ(RegQueryValueExW(key, L"P:\\zrah\\Mvagen.yax", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(update_links, unreadable_links_are_skipped_and_missing_folder_fails) {
  zintra_test::write_file(path("menu/broken.lnk"), "not json");
  write_link("a.lnk", "C:\\\\old\\\\zintra.exe");
  EXPECT_TRUE(update_links_to_exe(false, true, folder, L"zintra.exe", L"D:\\n\\zintra.exe", false, L""));
  EXPECT_EQ(zintra_test::read_file(path("menu/broken.lnk")), "not json");
  EXPECT_EQ(target("a.lnk"), "D:\\n\\zintra.exe");

  EXPECT_FALSE(update_links_to_exe(false, true, platform::to_windows_path(path("none")).value(), L"zintra.exe", L"x",
                                   false, L""));
  platform::fault::arm("FindNextFileW");
  EXPECT_FALSE(update_links_to_exe(false, true, folder, L"zintra.exe", L"x", false, L""));
  platform::fault::clear();
  platform::fault::arm("CoCreateInstance", "ShellLink");
  EXPECT_FALSE(update_links_to_exe(false, true, folder, L"zintra.exe", L"x", false, L""));
}

}  // namespace
