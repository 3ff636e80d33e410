#include "installer/links/shortcuts.h"

#include "installer/links/link_folders.h"
#include "installer/links/link_names.h"
#include "installer/links/pins.h"
#include "installer/links/shell_links.h"
#include "installer/links/user_assist.h"
#include "installer/links/win7_features.h"
#include "installer/logic/paths.h"
#include "platform/files/files.h"

namespace installer::links {
namespace {

// COM for the step's thread, uninitialised on every return.
class com_scope {
 public:
  com_scope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~com_scope() { CoUninitialize(); }
  com_scope(const com_scope&) = delete;
  com_scope& operator=(const com_scope&) = delete;
};

// Also the answer when the menu folder cannot be created, so callers cannot tell the two cases
// apart.
installer::error folder_not_found() { return installer::error(installer::error_code::get_special_folder, QString()); }

struct shortcut_folders {
  std::wstring menu, start_menu, desktop;
};

// Stops at the first folder that fails, so the paths may be partly filled when the result is
// false.
bool find_folders(shortcut_folders& folders) {
  if (!get_special_folder(CSIDL_PROGRAMS, false, folders.menu)) return false;
  folders.menu += L"\\" + logic::get_menu_folder().toStdWString();
  return get_special_folder(CSIDL_STARTMENU, false, folders.start_menu) &&
         get_special_folder(CSIDL_DESKTOPDIRECTORY, false, folders.desktop);
}

// A messenger link with the title and application user-model id properties.
void write_app_link(const std::wstring& path, const std::wstring& exe) {
  // The link object is kept here instead of going through write_link_file, because both properties
  // must be on it before save_link writes the file.
  platform::com_ptr<IShellLinkW> link(create_link(exe.c_str(), L"", shortcut_display_name()->c_str(), 0));
  if (!link) return;
  set_link_property(link.get(), shortcut_display_name()->c_str(), PKEY_Title);
  set_link_property(link.get(), shortcut_app_user_model_id()->c_str(), PKEY_AppUserModel_ID);
  save_link(link.get(), path.c_str());
}

}  // namespace

installer::error create_shortcuts() {
  com_scope com;
  const std::wstring exe = logic::windows_form(logic::get_product_exe_path()).toStdWString();
  const std::wstring installer_exe = logic::windows_form(logic::get_installer_exe_path()).toStdWString();
  const std::wstring exe_name = logic::get_product_exe_name().toStdWString();

  shortcut_folders folders;
  if (!find_folders(folders)) return folder_not_found();
  get_quick_launch_folder();
  clean_user_assist(exe_name);

  // A link in the menu folder's place is the user's: the links go where it leads.
  if (GetFileAttributesW(folders.menu.c_str()) == INVALID_FILE_ATTRIBUTES &&
      !CreateDirectoryW(folders.menu.c_str(), nullptr))
    return folder_not_found();

  const std::wstring& name = *shortcut_file_name();
  const wchar_t* description = shortcut_display_name()->c_str();
  const std::wstring uninstall_name = L"Uninstall " + name;
  write_link_file((folders.menu + L"\\" + name).c_str(), exe.c_str(), L"", description, 0);
  write_link_file((folders.menu + L"\\" + uninstall_name).c_str(), installer_exe.c_str(), L"-uninstall",
                  uninstall_name.c_str(), 1);
  write_link_file((folders.start_menu + L"\\" + name).c_str(), exe.c_str(), L"", description, 0);

  const std::wstring quick_launch = get_quick_launch_folder();
  if (!quick_launch.empty()) write_app_link(quick_launch + L"\\" + name, exe);
  const std::wstring desktop_link = folders.desktop + L"\\" + name;
  write_app_link(desktop_link, exe);

  CWin7Features* features = get_win7_features();
  if (features->is_win7_or_later()) {
    invoke_shell_verb(desktop_link, features->get_taskbar_pin_caption());
    invoke_shell_verb(desktop_link, features->get_start_pin_caption());
  }
  return installer::error();
}

installer::error remove_shortcuts() {
  com_scope com;
  const std::wstring exe_name = logic::get_product_exe_name().toStdWString();

  shortcut_folders folders;
  if (!find_folders(folders)) return folder_not_found();
  get_quick_launch_folder();
  clean_user_assist(exe_name);

  const std::wstring& name = *shortcut_file_name();
  // These paths must stay equal to those create_shortcuts builds, including the "Uninstall "
  // prefix spelled out in both; a link renamed in one place alone would be left behind.
  remove_link(folders.menu + L"\\" + name);
  remove_link(folders.menu + L"\\Uninstall " + name);
  remove_link(folders.start_menu + L"\\" + name);
  const std::wstring quick_launch = get_quick_launch_folder();
  if (!quick_launch.empty()) remove_link(quick_launch + L"\\" + name);
  remove_link(folders.desktop + L"\\" + name);
  return installer::error();
}

}  // namespace installer::links
