/*
 * Pins and unpins shortcut files. Pinning, and unpinning before Vista, works by finding the
 * shell's context-menu verb whose caption equals the configured text and running it; from Vista
 * on, unpin_link uses the Start menu's pinned list instead. Failures are silent, so callers cannot
 * tell whether a pin changed.
 */
#include "installer/links/pins.h"

#include "installer/links/win7_features.h"
#include "platform/files/files.h"

namespace installer::links {
namespace {

// The folder of a path: up to its last run of separators, a drive root
// keeping its backslash, with '/' written as '\'.
std::wstring parent_folder(const std::wstring& path) {
  std::size_t last = path.find_last_of(L"\\/");
  if (last == std::wstring::npos) return {};
  // Steps back over repeated separators: C:/links//app.lnk gives C:\links.
  std::size_t end = last;
  while (end > 0 && (path[end - 1] == L'\\' || path[end - 1] == L'/')) --end;
  std::wstring folder = path.substr(0, end);
  // A bare "C:" would mean the current folder of that drive, not its root.
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
  for (auto& c : folder)
    if (c == L'/') c = L'\\';
  return folder;
}

}  // namespace

FolderItemVerbs* get_shell_verbs(const std::wstring& path) {
  platform::com_ptr<IShellDispatch> shell;
  if (FAILED(CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch, shell.put_void())))
    return nullptr;

  VARIANT folder_name;
  VariantInit(&folder_name);
  folder_name.vt = VT_BSTR;
  folder_name.bstrVal = SysAllocString(parent_folder(path).c_str());
  platform::com_ptr<Folder> folder;
  HRESULT hr = folder_name.bstrVal ? shell->NameSpace(folder_name, folder.put()) : E_OUTOFMEMORY;
  // Also frees the string held by the variant, whether or not NameSpace succeeded.
  VariantClear(&folder_name);
  if (FAILED(hr) || !folder) return nullptr;

  BSTR item_name = SysAllocString(path.c_str());
  platform::com_ptr<FolderItem> item;
  hr = item_name ? folder->ParseName(item_name, item.put()) : E_OUTOFMEMORY;
  SysFreeString(item_name);
  if (FAILED(hr) || !item) return nullptr;

  // The caller takes over this reference and must release it; invoke_shell_verb does so through
  // its com_ptr.
  FolderItemVerbs* verbs = nullptr;
  if (FAILED(item->Verbs(&verbs))) return nullptr;
  return verbs;
}

void invoke_shell_verb(const std::wstring& path, const std::wstring& caption) {
  // Without this an empty caption would match a verb whose name is empty and run it.
  if (caption.empty()) return;
  platform::com_ptr<FolderItemVerbs> verbs(get_shell_verbs(path));
  if (!verbs) return;
  LONG count = 0;
  if (FAILED(verbs->get_Count(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    platform::com_ptr<FolderItemVerb> verb;
    if (FAILED(verbs->Item(index, verb.put())) || !verb) continue;
    BSTR name = nullptr;
    if (FAILED(verb->get_Name(&name)) || !name) continue;
    // An exact comparison, including case and any '&' in the menu text, so the caption must be in
    // the language the shell displays.
    bool match = caption == name;
    SysFreeString(name);
    if (match) {
      verb->DoIt();
      // Only the first matching verb is run.
      return;
    }
  }
}

void unpin_link(const std::wstring& path) {
  CWin7Features* features = get_win7_features();
  if (!features->is_vista_or_later()) {
    invoke_shell_verb(path, features->get_start_unpin_caption());
    return;
  }
  if (!features->has_create_item_from_parsing_name()) return;
  platform::com_ptr<IShellItem> item;
  if (FAILED(features->create_shell_item(path.c_str(), item.put())) || !item) return;
  platform::com_ptr<IStartMenuPinnedList> pins;
  if (FAILED(CoCreateInstance(CLSID_StartMenuPin, nullptr, CLSCTX_INPROC_SERVER, IID_IStartMenuPinnedList,
                              pins.put_void())))
    return;
  pins->RemoveFromList(item.get());
}

void remove_link(const std::wstring& path) {
  // Comes before the deletion because unpinning looks the link up by its path, which needs the
  // file to be there.
  unpin_link(path);
  DeleteFileW(path.c_str());
}

void pin_to_taskbar(const std::wstring& path) {
  CWin7Features* features = get_win7_features();
  if (features->is_win7_or_later()) invoke_shell_verb(path, features->get_taskbar_pin_caption());
}

void pin_to_start_menu(const std::wstring& path) {
  CWin7Features* features = get_win7_features();
  if (features->is_win7_or_later()) invoke_shell_verb(path, features->get_start_pin_caption());
}

void unpin_from_start_menu(const std::wstring& path) {
  // No version check here, unlike the two pin functions: without a caption, invoke_shell_verb does
  // nothing.
  invoke_shell_verb(path, get_win7_features()->get_start_unpin_caption());
}

}  // namespace installer::links
