// Install paths and names: derivation from the configuration, caches, and the
// installed path recorded in the registry.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>

#include "config/config.h"
#include "installer/logic/paths.h"
#include "platform/registry/registry.h"
#include "platform/system/fault_injection.h"
#include "tests/support/product_fixture.h"

namespace logic = installer::logic;

namespace {

std::unique_ptr<config::configuration> configuration_of(const std::string& values) {
  const std::string text = "{\"urls\":{},\"values\":" + values + ",\"features\":{},\"translations\":{}}";
  return std::make_unique<config::configuration>(false, text.data(), text.size());
}

class paths : public zintra_test::product_fixture {
 protected:
  QString roaming() const { return QString::fromStdString(root() + "/AppData/Roaming"); }
  QString local() const { return QString::fromStdString(root() + "/AppData/Local"); }
};

struct path_case {
  const char* name;
  std::function<QString()> get;
  std::function<QString(const QString& roaming, const QString& local)> expected;
};

class path_table : public paths, public ::testing::WithParamInterface<path_case> {};

TEST_P(path_table, derives_from_the_embedded_configuration) {
  EXPECT_EQ(GetParam().get(), GetParam().expected(roaming(), local())) << GetParam().name;
}

using S = const QString&;
INSTANTIATE_TEST_SUITE_P(
    embedded, path_table,
    ::testing::Values(
        path_case{"roaming", logic::get_roaming_app_data, [](S r, S) { return r; }},
        path_case{"local", logic::get_local_app_data, [](S, S l) { return l; }},
        path_case{"product", logic::get_product_folder, [](S r, S) { return r + "/Zintra"; }},
        path_case{"old_product", logic::get_old_product_folder, [](S, S) { return QString(); }},
        path_case{"local_product", logic::get_local_product_folder, [](S, S l) { return l + "/Zintra"; }},
        path_case{"bin", logic::get_bin_folder, [](S r, S) { return r + "/Zintra/bin"; }},
        path_case{"install", logic::get_install_folder, [](S r, S) { return r + "/Zintra/install"; }},
        path_case{"updates", logic::get_updates_folder, [](S r, S) { return r + "/Zintra/updates"; }},
        path_case{"old_updates", logic::get_old_updates_folder, [](S, S) { return QString(); }},
        path_case{"settings", logic::get_settings_folder, [](S r, S) { return r + "/Zintra/settings"; }},
        path_case{"key_file", logic::get_key_file_path, [](S r, S) { return r + "/Zintra/0001/key"; }},
        path_case{"product_exe_name", logic::get_product_exe_name, [](S, S) { return QString("zintra.exe"); }},
        path_case{"product_exe_path", logic::get_product_exe_path, [](S r, S) { return r + "/Zintra/bin/zintra.exe"; }},
        path_case{"installer_exe_name", logic::get_installer_exe_name,
                  [](S, S) { return QString("zintrasetup.exe"); }},
        path_case{"old_installer_exe_name", logic::get_old_installer_exe_name, [](S, S) { return QString(); }},
        path_case{"installer_exe_path", logic::get_installer_exe_path,
                  [](S r, S) { return r + "/Zintra/bin/zintrasetup.exe"; }},
        path_case{"product_key", logic::get_product_key_name, [](S, S) { return QString("zintra.desktop"); }},
        path_case{"old_product_key", logic::get_old_product_key_name, [](S, S) { return QString(".desktop"); }},
        path_case{"display_name", logic::get_product_display_name, [](S, S) { return QString("Zintra"); }},
        path_case{"menu_folder", logic::get_menu_folder, [](S, S) { return QString("Zintra"); }},
        path_case{"company", logic::get_company_name, [](S, S) { return QString("Borvik LLC"); }},
        path_case{"pipe", [] { return logic::get_pipe_name(false); },
                  [](S, S) { return QString::fromUtf8(config::get_config()->string(config::values::crossprocess_pipe).data()); }},
        path_case{"old_pipe", [] { return logic::get_pipe_name(true); }, [](S, S) { return QString(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(paths, mutex_names_are_views_of_the_configuration) {
  EXPECT_EQ(logic::get_main_mutex_name(false), config::get_config()->string(config::values::main_instance_mutex_win));
  EXPECT_EQ(logic::get_main_mutex_name(false).size(), 38u);
  EXPECT_TRUE(logic::get_main_mutex_name(true).empty());
}

TEST_F(paths, cached_folders_keep_their_first_text_and_the_others_follow_the_configuration) {
  config::replace_config(configuration_of("{\"product_path\":\"First\",\"installer_exe_win\":\"a.exe\"}"));
  EXPECT_EQ(logic::get_product_folder(), roaming() + "/First");
  EXPECT_EQ(logic::get_bin_folder(), roaming() + "/First/bin");
  config::replace_config(configuration_of("{\"product_path\":\"Second\",\"installer_exe_win\":\"b.exe\"}"));
  EXPECT_EQ(logic::get_product_folder(), roaming() + "/First");
  EXPECT_EQ(logic::get_bin_folder(), roaming() + "/First/bin");
  EXPECT_EQ(logic::get_updates_folder(), roaming() + "/First/updates");
  EXPECT_EQ(logic::get_install_folder(), roaming() + "/First/install");
  EXPECT_EQ(logic::get_local_product_folder(), local() + "/Second");
  EXPECT_EQ(logic::get_installer_exe_path(), roaming() + "/First/bin/b.exe");
}

TEST_F(paths, old_product_folder_is_cached_only_once_it_is_not_empty) {
  config::replace_config(configuration_of("{\"product_path_old\":\"\"}"));
  EXPECT_EQ(logic::get_old_product_folder(), QString());
  EXPECT_EQ(logic::get_old_updates_folder(), QString());
  config::replace_config(configuration_of("{\"product_path_old\":\"Pelmar\"}"));
  EXPECT_EQ(logic::get_old_product_folder(), roaming() + "/Pelmar");
  EXPECT_EQ(logic::get_old_updates_folder(), roaming() + "/Pelmar/updates");
  config::replace_config(configuration_of("{\"product_path_old\":\"Other\"}"));
  EXPECT_EQ(logic::get_old_product_folder(), roaming() + "/Pelmar");
  EXPECT_EQ(logic::get_old_updates_folder(), roaming() + "/Pelmar/updates");
}

TEST_F(paths, non_text_values_give_empty_components) {
  config::replace_config(configuration_of("{\"product_path\":5,\"product_name_short\":null,\"installer_exe_win\":[]}"));
  EXPECT_EQ(logic::get_product_folder(), roaming() + "/");
  EXPECT_EQ(logic::get_product_key_name(), ".desktop");
  EXPECT_EQ(logic::get_installer_exe_path(), roaming() + "//bin/");
}

TEST_F(paths, missing_special_folder_gives_paths_from_the_root_of_the_file_system) {
  platform::fault::arm("SHGetFolderPathW", "26");
  EXPECT_EQ(logic::get_roaming_app_data(), QString());
  EXPECT_EQ(logic::get_product_folder(), "/Zintra");
  EXPECT_FALSE(logic::product_folder_found());
  EXPECT_TRUE(logic::local_product_folder_found());
}

// Writes the "path" value of HKCU\Software\<key> with the given raw data.
void write_path_value(const std::wstring& key, DWORD type, const void* data, DWORD size) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (L"Software\\" + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(handle, L"path", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(handle);
}

void write_path_text(const std::wstring& key, DWORD type, const std::wstring& text, bool with_nul) {
  write_path_value(key, type, text.c_str(), static_cast<DWORD>((text.size() + (with_nul ? 1 : 0)) * sizeof(wchar_t)));
}

TEST_F(paths, installed_path_is_the_terminated_text_of_the_path_value) {
  EXPECT_EQ(logic::get_installed_product_path(false), QString());  // no key
  write_path_text(L"zintra.desktop", REG_SZ, L"C:\\Users\\u\\AppData\\Roaming\\Zintra", true);
  EXPECT_EQ(logic::get_installed_product_path(false), "C:\\Users\\u\\AppData\\Roaming\\Zintra");
  write_path_text(L"zintra.desktop", REG_EXPAND_SZ, L"%APPDATA%\\Zintra", true);
  EXPECT_EQ(logic::get_installed_product_path(false), "%APPDATA%\\Zintra");
  const wchar_t two[] = L"first\0second";
  write_path_value(L"zintra.desktop", REG_SZ, two, sizeof two);
  EXPECT_EQ(logic::get_installed_product_path(false), "first");
}

struct bad_value {
  const char* name;
  std::function<void()> write;
};

class unusable_path_value : public paths, public ::testing::WithParamInterface<bad_value> {};

TEST_P(unusable_path_value, gives_an_empty_installed_path) {
  GetParam().write();
  EXPECT_EQ(logic::get_installed_product_path(false), QString());
}

INSTANTIATE_TEST_SUITE_P(
    values, unusable_path_value,
    ::testing::Values(
        bad_value{"dword",
                  [] {
                    const DWORD n = 0;
                    write_path_value(L"zintra.desktop", REG_DWORD, &n, sizeof n);
                  }},
        bad_value{"binary_with_nul", [] { write_path_text(L"zintra.desktop", REG_BINARY, L"C:\\x", true); }},
        bad_value{"no_terminator", [] { write_path_text(L"zintra.desktop", REG_SZ, L"C:\\x", false); }},
        bad_value{"empty", [] { write_path_value(L"zintra.desktop", REG_SZ, L"", 0); }},
        bad_value{"odd_size",
                  [] {
                    const wchar_t text[] = L"C:\\x\0\0";
                    write_path_value(L"zintra.desktop", REG_SZ, text, 5 * sizeof(wchar_t) + 1);
                  }},
        bad_value{"longer_than_buffer",
                  [] { write_path_text(L"zintra.desktop", REG_SZ, std::wstring(1024, L'a'), true); }},
        bad_value{"other_value_name",
                  [] {
                    HKEY handle = nullptr;
                    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\zintra.desktop", 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &handle, nullptr);
                    const wchar_t text[] = L"C:\\x";
                    RegSetValueExW(handle, L"Path2", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
                    RegCloseKey(handle);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(paths, installed_path_fits_exactly_1023_characters_and_its_terminator) {
  write_path_text(L"zintra.desktop", REG_SZ, std::wstring(1023, L'a'), true);
  EXPECT_EQ(logic::get_installed_product_path(false).size(), 1023);
}

TEST_F(paths, installed_path_of_the_old_product_reads_its_key) {
  config::replace_config(configuration_of("{\"product_name_short\":\"zintra\",\"product_name_old\":\"pelmar\"}"));
  write_path_text(L"pelmar.desktop", REG_SZ, L"C:\\old", true);
  write_path_text(L"zintra.desktop", REG_SZ, L"C:\\new", true);
  EXPECT_EQ(logic::get_installed_product_path(true), "C:\\old");
  EXPECT_EQ(logic::get_installed_product_path(false), "C:\\new");
  platform::fault::arm("RegOpenKeyExW", "pelmar");
  EXPECT_EQ(logic::get_installed_product_path(true), QString());
  platform::fault::arm("RegQueryValueExW", "zintra.desktop\\path");
  EXPECT_EQ(logic::get_installed_product_path(false), QString());
}

}  // namespace
