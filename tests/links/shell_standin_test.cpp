// The shell stand-in: link files, COM per thread, folder items and their pin
// verbs, the Start-menu pin object, special folders and the module table.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <rapidjson/document.h>

#include "platform/process/module.h"
#include "platform/process/module_table.h"
#include "platform/shell/com.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_link.h"
#include "platform/shell/shell_strings.h"
#include "platform/shell/shell_taskbar.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "tests/support/profile_fixture.h"

namespace {

using platform::com_ptr;

class shell_standin : public zintra_test::profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  }
  void TearDown() override {
    CoUninitialize();
    profile_fixture::TearDown();
  }

  com_ptr<IShellLinkW> new_link() {
    com_ptr<IShellLinkW> link;
    // EXPECT is used in the helpers that return a value, because gtest's ASSERT macros work only
    // in functions returning void.
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()),
              S_OK);
    return link;
  }

  // Writes a link file at a Linux path and returns its Windows form.
  std::wstring write_link(const std::string& linux_path, const wchar_t* target) {
    std::filesystem::create_directories(std::filesystem::path(linux_path).parent_path());
    auto link = new_link();
    link->SetPath(target);
    com_ptr<IPersistFile> file;
    EXPECT_EQ(link->QueryInterface(IID_IPersistFile, file.put_void()), S_OK);
    std::wstring path = platform::to_windows_path(linux_path).value();
    EXPECT_EQ(file->Save(path.c_str(), TRUE), S_OK);
    return path;
  }

  // Goes from the shell to the folder, to the item and then to its verbs. `file` may be a full
  // Windows path or a bare name. A failed step leaves the result empty, so callers test it before
  // use.
  com_ptr<FolderItemVerbs> verbs_of(const std::wstring& folder, const std::wstring& file) {
    com_ptr<IShellDispatch> shell;
    EXPECT_EQ(CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch, shell.put_void()),
              S_OK);
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(folder.c_str());
    com_ptr<Folder> f;
    EXPECT_EQ(shell->NameSpace(name, f.put()), S_OK);
    // Frees the folder name as well, since the variant owns the string allocated above.
    VariantClear(&name);
    com_ptr<FolderItemVerbs> verbs;
    // A failed EXPECT does not stop the function, so the null folder has to be caught before it is
    // used.
    if (!f) return verbs;
    BSTR item_name = SysAllocString(file.c_str());
    com_ptr<FolderItem> item;
    EXPECT_EQ(f->ParseName(item_name, item.put()), S_OK);
    SysFreeString(item_name);
    if (item) {
      EXPECT_EQ(item->Verbs(verbs.put()), S_OK);
    }
    return verbs;
  }

  std::vector<std::wstring> captions(FolderItemVerbs* verbs) {
    std::vector<std::wstring> out;
    LONG count = 0;
    EXPECT_EQ(verbs->get_Count(&count), S_OK);
    for (LONG i = 0; i < count; ++i) {
      VARIANT index;
      VariantInit(&index);
      index.vt = VT_I4;
      index.lVal = i;
      com_ptr<FolderItemVerb> verb;
      EXPECT_EQ(verbs->Item(index, verb.put()), S_OK);
      BSTR name = nullptr;
      EXPECT_EQ(verb->get_Name(&name), S_OK);
      // Makes a copy of the name, which allows the BSTR to be freed right after.
      out.emplace_back(name);
      SysFreeString(name);
    }
    return out;
  }

  void run_verb(const std::wstring& folder, const std::wstring& file, const std::wstring& caption) {
    // The verbs are fetched anew for each run because the list changes with the pins that exist.
    auto verbs = verbs_of(folder, file);
    ASSERT_TRUE(verbs);
    auto list = captions(verbs.get());
    for (LONG i = 0; i < static_cast<LONG>(list.size()); ++i) {
      // captions() keeps the order of the verbs, so an index into this list is also the index for
      // Item().
      if (list[static_cast<std::size_t>(i)] != caption) continue;
      VARIANT index;
      VariantInit(&index);
      index.vt = VT_I4;
      index.lVal = i;
      com_ptr<FolderItemVerb> verb;
      ASSERT_EQ(verbs->Item(index, verb.put()), S_OK);
      EXPECT_EQ(verb->DoIt(), S_OK);
      return;
    }
    // A match returns from inside the loop, so this line is reached only when no caption fits; a
    // mistyped caption thus fails the test.
    ADD_FAILURE() << "no verb with that caption";
  }

  std::string path_in_root(const std::string& relative) const { return path(relative); }
  std::string taskbar_pin(const std::string& name) { return platform::shell::taskbar_pin_folder() + "/" + name; }
  std::string start_pin(const std::string& name) { return platform::shell::start_menu_pin_folder() + "/" + name; }
};

TEST_F(shell_standin, link_file_holds_only_what_was_set) {
  auto link = new_link();
  link->SetPath(L"\\opt\\zintra\\zintra.exe");
  link->SetArguments(L"");
  link->SetIconLocation(L"\\opt\\zintra\\zintra.exe", 1);
  link->SetDescription(L"Zintra \u00e9");
  com_ptr<IPropertyStore> store;
  ASSERT_EQ(link->QueryInterface(IID_IPropertyStore, store.put_void()), S_OK);
  PROPVARIANT value;
  ASSERT_EQ(InitPropVariantFromString(L"Zintra.Client", &value), S_OK);
  ASSERT_EQ(store->SetValue(PKEY_AppUserModel_ID, value), S_OK);
  PropVariantClear(&value);
  ASSERT_EQ(store->Commit(), S_OK);
  com_ptr<IPersistFile> file;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, file.put_void()), S_OK);
  std::wstring path = platform::to_windows_path(path_in_root("a.lnk")).value();
  ASSERT_EQ(file->Save(path.c_str(), TRUE), S_OK);

  rapidjson::Document doc;
  std::string text = zintra_test::read_file(path_in_root("a.lnk"));
  doc.Parse(text.c_str());
  ASSERT_TRUE(doc.IsObject()) << text;
  EXPECT_STREQ(doc["target"].GetString(), "\\opt\\zintra\\zintra.exe");
  EXPECT_STREQ(doc["arguments"].GetString(), "");
  EXPECT_STREQ(doc["description"].GetString(), "Zintra \xc3\xa9");
  EXPECT_STREQ(doc["icon_location"].GetString(), "\\opt\\zintra\\zintra.exe");
  EXPECT_EQ(doc["icon_index"].GetInt(), 1);
  EXPECT_STREQ(doc["properties"]["System.AppUserModel.ID"].GetString(), "Zintra.Client");
  EXPECT_FALSE(doc["properties"].HasMember("System.Title"));

  auto bare = new_link();
  bare->SetPath(L"x");
  com_ptr<IPersistFile> bare_file;
  ASSERT_EQ(bare->QueryInterface(IID_IPersistFile, bare_file.put_void()), S_OK);
  std::wstring bare_path = platform::to_windows_path(path_in_root("b.lnk")).value();
  ASSERT_EQ(bare_file->Save(bare_path.c_str(), TRUE), S_OK);
  rapidjson::Document bare_doc;
  bare_doc.Parse(zintra_test::read_file(path_in_root("b.lnk")).c_str());
  EXPECT_EQ(bare_doc.MemberCount(), 1u);
}

TEST_F(shell_standin, uncommitted_property_is_not_saved) {
  auto link = new_link();
  link->SetPath(L"x");
  com_ptr<IPropertyStore> store;
  ASSERT_EQ(link->QueryInterface(IID_IPropertyStore, store.put_void()), S_OK);
  PROPVARIANT value;
  ASSERT_EQ(InitPropVariantFromString(L"title", &value), S_OK);
  ASSERT_EQ(store->SetValue(PKEY_Title, value), S_OK);
  PropVariantClear(&value);
  com_ptr<IPersistFile> file;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, file.put_void()), S_OK);
  std::wstring path = platform::to_windows_path(path_in_root("c.lnk")).value();
  ASSERT_EQ(file->Save(path.c_str(), TRUE), S_OK);
  EXPECT_EQ(zintra_test::read_file(path_in_root("c.lnk")).find("properties"), std::string::npos);
}

TEST_F(shell_standin, load_then_save_without_name_rewrites_the_loaded_file) {
  std::wstring path = write_link(path_in_root("d/e.lnk"), L"\\old\\zintra.exe");
  auto link = new_link();
  com_ptr<IPersistFile> file;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, file.put_void()), S_OK);
  ASSERT_EQ(file->Load(path.c_str(), STGM_READ), S_OK);
  wchar_t target[4096] = {};
  ASSERT_EQ(link->GetPath(target, 4096, nullptr, SLGP_RAWPATH), S_OK);
  EXPECT_EQ(std::wstring(target), L"\\old\\zintra.exe");
  link->SetPath(L"\\new\\zintra.exe");
  ASSERT_EQ(file->Save(nullptr, TRUE), S_OK);
  EXPECT_NE(zintra_test::read_file(path_in_root("d/e.lnk")).find("\\\\new\\\\zintra.exe"), std::string::npos);

  EXPECT_TRUE(FAILED(file->Load(platform::to_windows_path(path_in_root("missing.lnk")).value().c_str(), STGM_READ)));
  EXPECT_TRUE(FAILED(file->Save(platform::to_windows_path(path_in_root("no/such/folder/x.lnk")).value().c_str(), TRUE)));
}

TEST_F(shell_standin, saving_never_writes_through_a_link_and_gives_the_users_rights) {
  const std::string outside = path_in_root("outside.txt");
  zintra_test::write_file(outside, "untouched");
  const std::string link_file = path_in_root("Desktop/Zintra.lnk");
  std::filesystem::create_directories(path_in_root("Desktop"));
  // A link already sits at the name with ".saving" added. A save that opened this name and
  // followed it would overwrite outside.txt.
  std::filesystem::create_symlink(outside, link_file + ".saving");
  // Under this mask a file created with 0666 would end up as 0600, so the 0644 expected below
  // shows that the rights are set explicitly.
  const mode_t old_mask = ::umask(0077);
  write_link(link_file, L"\\bin\\zintra.exe");
  ::umask(old_mask);
  EXPECT_EQ(zintra_test::read_file(outside), "untouched");
  struct stat st {};
  // lstat does not follow links, so the check proves that the saved name itself is a regular file.
  ASSERT_EQ(::lstat(link_file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_NE(zintra_test::read_file(link_file).find("zintra.exe"), std::string::npos);
}

// Uses no fixture, because the fixture's own CoInitializeEx would make the first call here return
// S_FALSE.
TEST(com_standin, initialisation_is_counted_per_thread) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  // S_FALSE is a success and counts, while the refused change of mode does not. Three calls
  // therefore give a count of two and need two calls of CoUninitialize.
  EXPECT_EQ(platform::com_init_count(), 2);
  // The new thread has made no CoInitializeEx call, so creation fails there even though this
  // thread holds two, and the output pointer stays null.
  std::thread other([] {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
  });
  other.join();
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(platform::com_init_count(), 0);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
            CO_E_NOTINITIALIZED);
}

TEST_F(shell_standin, classes_without_a_counterpart_are_not_registered) {
  void* object = nullptr;
  // COM is initialised by the fixture, so the error can only concern the class, not the thread.
  EXPECT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
}

TEST_F(shell_standin, pin_verbs_copy_and_remove_the_link) {
  std::string desktop = path_in_root("Desktop");
  std::wstring link = write_link(desktop + "/Zintra.lnk", L"\\bin\\zintra.exe");
  std::wstring folder = platform::to_windows_path(desktop).value();

  auto verbs = verbs_of(folder, link);
  ASSERT_TRUE(verbs);
  EXPECT_EQ(captions(verbs.get()), (std::vector<std::wstring>{L"Pin to tas&kbar", L"Pin to Start Men&u"}));

  run_verb(folder, link, L"Pin to tas&kbar");
  run_verb(folder, L"Zintra.lnk", L"Pin to Start Men&u");
  EXPECT_EQ(zintra_test::read_file(taskbar_pin("Zintra.lnk")), zintra_test::read_file(desktop + "/Zintra.lnk"));
  EXPECT_TRUE(zintra_test::exists(start_pin("Zintra.lnk")));
  EXPECT_EQ(captions(verbs_of(folder, link).get()), (std::vector<std::wstring>{L"Unpin from Start Men&u"}));

  run_verb(folder, link, L"Unpin from Start Men&u");
  EXPECT_FALSE(zintra_test::exists(start_pin("Zintra.lnk")));
  EXPECT_TRUE(zintra_test::exists(taskbar_pin("Zintra.lnk")));
}

TEST_F(shell_standin, files_other_than_links_have_no_pin_verbs) {
  zintra_test::write_file(path_in_root("Desktop/readme.txt"), "x");
  auto verbs = verbs_of(platform::to_windows_path(path_in_root("Desktop")).value(), L"readme.txt");
  ASSERT_TRUE(verbs);
  EXPECT_TRUE(captions(verbs.get()).empty());
}

TEST_F(shell_standin, remove_from_list_unpins_start_menu_and_taskbar) {
  std::string desktop = path_in_root("Desktop");
  std::wstring link = write_link(desktop + "/Zintra.lnk", L"\\bin\\zintra.exe");
  run_verb(platform::to_windows_path(desktop).value(), link, L"Pin to tas&kbar");
  run_verb(platform::to_windows_path(desktop).value(), link, L"Pin to Start Men&u");

  com_ptr<IShellItem> item;
  ASSERT_EQ(SHCreateItemFromParsingName(link.c_str(), nullptr, IID_IShellItem, item.put_void()), S_OK);
  com_ptr<IStartMenuPinnedList> pins;
  ASSERT_EQ(CoCreateInstance(CLSID_StartMenuPin, nullptr, CLSCTX_INPROC_SERVER, IID_IStartMenuPinnedList,
                             pins.put_void()),
            S_OK);
  EXPECT_EQ(pins->RemoveFromList(item.get()), S_OK);
  EXPECT_FALSE(zintra_test::exists(start_pin("Zintra.lnk")));
  EXPECT_FALSE(zintra_test::exists(taskbar_pin("Zintra.lnk")));
  EXPECT_TRUE(FAILED(pins->RemoveFromList(item.get())));
  EXPECT_TRUE(zintra_test::exists(desktop + "/Zintra.lnk"));

  com_ptr<IShellItem> none;
  EXPECT_TRUE(FAILED(SHCreateItemFromParsingName(platform::to_windows_path(desktop + "/none.lnk").value().c_str(), nullptr,
                                                 IID_IShellItem, none.put_void())));
}

TEST_F(shell_standin, special_folders_exist_as_in_a_windows_profile) {
  wchar_t folder[4096] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_DESKTOPDIRECTORY, FALSE));
  EXPECT_EQ(std::wstring(folder), platform::to_windows_path(path_in_root("Desktop")).value());
  EXPECT_TRUE(zintra_test::exists(path_in_root("Desktop")));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAMS, TRUE));
  EXPECT_EQ(std::wstring(folder),
            platform::to_windows_path(path_in_root("AppData/Roaming/Microsoft/Windows/Start Menu/Programs")).value());
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, folder, 0x0005, TRUE));

  platform::fault::arm("SHGetSpecialFolderPathW", "11", 1);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_STARTMENU, FALSE));
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_STARTMENU, FALSE));
}

TEST_F(shell_standin, module_table_has_user32_and_shell32_but_no_dwmapi) {
  HMODULE shell32 = GetModuleHandleW(L"shell32.dll");
  // Module names are matched without regard to case, and further down "shell32" without its
  // extension gives the same handle.
  HMODULE user32 = GetModuleHandleW(L"USER32.DLL");
  ASSERT_NE(shell32, nullptr);
  ASSERT_NE(user32, nullptr);
  EXPECT_NE(shell32, user32);
  EXPECT_EQ(GetModuleHandleW(L"dwmapi.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(L"dwmapi.dll"), nullptr);
  EXPECT_EQ(LoadLibraryW(L"shell32"), shell32);
  EXPECT_TRUE(FreeLibrary(shell32));

  // The address must be that of the directly linked function, so callers reach the same code by
  // either way.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(shell32, "SHCreateItemFromParsingName")),
            reinterpret_cast<void*>(&SHCreateItemFromParsingName));
  EXPECT_NE(GetProcAddress(user32, "ChangeWindowMessageFilter"), nullptr);
  // A function the table lacks gives null and ERROR_PROC_NOT_FOUND, so callers can test for it
  // before use.
  EXPECT_EQ(GetProcAddress(shell32, "Shell_NotifyIconGetRect"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(user32, "CalculatePopupWindowPosition"), nullptr);

  wchar_t text[1024];
  // The result counts characters without the terminating null: "Pin to tas&kbar" has 15.
  EXPECT_EQ(LoadStringW(shell32, 5386, text, 1024), 15);
  EXPECT_EQ(std::wstring(text), L"Pin to tas&kbar");
  // A buffer of 8 holds 7 characters and the null, so the text is cut to "Unpin f" and 7 is
  // returned.
  EXPECT_EQ(LoadStringW(shell32, 5382, text, 8), 7);
  EXPECT_EQ(std::wstring(text), L"Unpin f");
  EXPECT_EQ(LoadStringW(shell32, 1, text, 1024), 0);
  // Strings belong to their module: the id that works for shell32 gives 0 for user32, just as an
  // unknown id does.
  EXPECT_EQ(LoadStringW(user32, 5386, text, 1024), 0);
}

}  // namespace
