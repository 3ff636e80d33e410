// The shell features record: version tests, captions and the entry points
// that the stand-in resolves or leaves unresolved.

#include <gtest/gtest.h>

#include <string>

#include "installer/links/win7_features.h"
#include "platform/shell/shell_link.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "tests/support/profile_fixture.h"

namespace {

using installer::links::CWin7Features;

class win7_features : public zintra_test::profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  void TearDown() override {
    CoUninitialize();
    profile_fixture::TearDown();
  }
  void report_version(int major, int minor) {
    zintra_test::write_file(path("system.json"),
                            "{\"version\": [" + std::to_string(major) + ", " + std::to_string(minor) + "]}");
  }
};

struct version_case {
  const char* name;
  int major, minor;
  bool win7, vista;
};

class version_tests : public win7_features, public ::testing::WithParamInterface<version_case> {};

TEST_P(version_tests, follow_the_reported_version) {
  report_version(GetParam().major, GetParam().minor);
  CWin7Features features;
  features.init();
  EXPECT_EQ(features.is_win7_or_later(), GetParam().win7);
  EXPECT_EQ(features.is_vista_or_later(), GetParam().vista);
}

INSTANTIATE_TEST_SUITE_P(versions, version_tests,
                         ::testing::Values(version_case{"win7", 6, 1, true, true},
                                           version_case{"win8", 6, 2, true, true},
                                           version_case{"vista", 6, 0, false, true},
                                           version_case{"xp", 5, 1, false, false},
                                           version_case{"ten_zero", 10, 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(win7_features, failed_version_call_leaves_everything_false) {
  platform::fault::arm("GetVersionExW");
  CWin7Features features;
  features.init();
  EXPECT_FALSE(features.is_win7_or_later());
  EXPECT_FALSE(features.is_vista_or_later());
}

TEST_F(win7_features, captions_come_from_the_shell32_strings) {
  CWin7Features features;
  EXPECT_EQ(features.get_taskbar_pin_caption(), L"");
  features.init();
  EXPECT_EQ(features.get_taskbar_pin_caption(), L"Pin to tas&kbar");
  EXPECT_EQ(features.get_start_pin_caption(), L"Pin to Start Men&u");
  EXPECT_EQ(features.get_start_unpin_caption(), L"Unpin from Start Men&u");
}

TEST_F(win7_features, missing_string_gives_an_empty_caption) {
  platform::fault::arm("LoadStringW", "5381");
  CWin7Features features;
  features.init();
  EXPECT_EQ(features.get_start_pin_caption(), L"");
  EXPECT_EQ(features.get_taskbar_pin_caption(), L"Pin to tas&kbar");
}

TEST_F(win7_features, without_shell32_nothing_is_resolved) {
  platform::fault::arm("GetModuleHandleW", "shell32");
  CWin7Features features;
  features.init();
  EXPECT_EQ(features.get_taskbar_pin_caption(), L"");
  EXPECT_FALSE(features.has_create_item_from_parsing_name());
  IShellItem* item = reinterpret_cast<IShellItem*>(0x1);
  EXPECT_EQ(features.create_shell_item(L"\\x", &item), 1);
  EXPECT_EQ(item, reinterpret_cast<IShellItem*>(0x1));
  EXPECT_EQ(features.get_known_folder_path(FOLDERID_RoamingAppData), L"");
}

TEST_F(win7_features, shell_entry_points_run_against_the_stand_in) {
  CWin7Features features;
  features.init();
  ASSERT_TRUE(features.has_create_item_from_parsing_name());
  zintra_test::write_file(path("a.lnk"), "{}");
  IShellItem* item = nullptr;
  EXPECT_EQ(features.create_shell_item(platform::to_windows_path(path("a.lnk")).value().c_str(), &item), S_OK);
  ASSERT_NE(item, nullptr);
  item->Release();

  platform::profile_folder("AppData/Roaming");
  EXPECT_EQ(features.get_known_folder_path(FOLDERID_RoamingAppData),
            platform::to_windows_path(path("AppData/Roaming")).value());
  EXPECT_EQ(features.get_known_folder_path(FOLDERID_Desktop), L"");  // not there

  EXPECT_EQ(features.set_process_app_user_model_id(L"Zintra.Client"), S_OK);
  LPWSTR id = nullptr;
  ASSERT_EQ(GetCurrentProcessExplicitAppUserModelID(&id), S_OK);
  EXPECT_EQ(std::wstring(id), L"Zintra.Client");
  CoTaskMemFree(id);

  UINT message = features.taskbar_button_created_message();
  EXPECT_GE(message, 0xC000u);
  EXPECT_EQ(message, RegisterWindowMessageW(L"TaskbarButtonCreated"));
  EXPECT_TRUE(platform::message_allowed(message));
  EXPECT_EQ(features.taskbar_button_created_message(), message);
}

TEST_F(win7_features, composition_and_window_members_take_the_unresolved_path) {
  CWin7Features features;
  features.init();
  HWND window = reinterpret_cast<HWND>(0x10);
  EXPECT_EQ(features.set_iconic_thumbnail(window, nullptr), S_OK);
  EXPECT_EQ(features.invalidate_iconic_bitmaps(window), S_OK);
  EXPECT_EQ(features.extend_frame_into_client_area(window, MARGINS{1, 1, 1, 1}), S_OK);
  EXPECT_FALSE(features.is_nc_rendering_enabled(window));
  features.enable_nc_rendering(window);
  features.disable_nc_rendering(window);
  RECT rect = features.get_notify_icon_rect(window, 1);
  EXPECT_EQ(rect.left | rect.top | rect.right | rect.bottom, 0);
  POINT anchor{0, 0};
  SIZE size{10, 10};
  RECT out{};
  EXPECT_FALSE(features.calculate_popup_window_position(&anchor, &size, 0, nullptr, &out));
  // No taskbar or jump list here: these end at the object creation.
  features.set_user_tasks({{0, L"sep", nullptr}, {1, L"Title", L"-x"}});
  features.clear_jump_list();
  installer::links::register_tab(window, window);
}

TEST_F(win7_features, separator_link_carries_the_separator_property) {
  IShellLinkW* link = installer::links::make_separator_link();
  ASSERT_NE(link, nullptr);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  ASSERT_EQ(file->Save(platform::to_windows_path(path("sep.lnk")).value().c_str(), TRUE), S_OK);
  file->Release();
  link->Release();
  EXPECT_NE(zintra_test::read_file(path("sep.lnk")).find("\"System.AppUserModel.IsDestListSeparator\": true"),
            std::string::npos);
}

TEST(thumb_button, tip_must_fit_its_field) {
  THUMBBUTTON button{};
  button.iBitmap = 7;
  EXPECT_TRUE(installer::links::make_thumb_button(button, L"Play", 3, nullptr, 0, THB_TOOLTIP));
  EXPECT_EQ(std::wstring(button.szTip), L"Play");
  EXPECT_EQ(button.iId, 3u);
  EXPECT_EQ(button.iBitmap, 7u);
  std::wstring too_long(260, L'x');
  EXPECT_FALSE(installer::links::make_thumb_button(button, too_long.c_str(), 4, nullptr, 0, THB_TOOLTIP));
  EXPECT_EQ(button.iId, 3u);
}

}  // namespace
