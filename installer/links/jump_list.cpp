/*
 * Builds the taskbar jump list through the shell's COM interfaces, or deletes it. Each task
 * becomes a shell link to the running executable, or a separator; the links are gathered in a
 * collection, which is handed to the destination list as an array and committed. A failure in one
 * of the list's own steps ends the work before the commit, so the list already on display stays.
 * Both entry points do nothing before Windows 7.
 */
#include "installer/links/win7_features.h"

#include "platform/process/module.h"

namespace installer::links {
namespace {

void set_title(IShellLinkW* link, const wchar_t* title) {
  platform::com_ptr<IPropertyStore> store;
  if (FAILED(link->QueryInterface(IID_IPropertyStore, store.put_void()))) return;
  PROPVARIANT value;
  if (FAILED(InitPropVariantFromString(title ? title : L"", &value))) return;
  // The property store keeps a new value only after Commit.
  if (SUCCEEDED(store->SetValue(PKEY_Title, value))) store->Commit();
  PropVariantClear(&value);
}

}  // namespace

// Returns a link that the caller must release, or null when it cannot be created. If only the
// property fails, the link is still returned.
IShellLinkW* make_separator_link() {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return nullptr;
  platform::com_ptr<IPropertyStore> store;
  if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore, store.put_void()))) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = VARIANT_TRUE;
    if (SUCCEEDED(store->SetValue(PKEY_AppUserModel_IsDestListSeparator, value))) store->Commit();
    PropVariantClear(&value);
  }
  return link;
}

void add_user_tasks(IObjectCollection* collection, const std::list<user_task>& tasks) {
  wchar_t exe[1024] = {};
  GetModuleFileNameW(nullptr, exe, 1024);
  for (const auto& task : tasks) {
    IShellLinkW* link = nullptr;
    // The icon index also selects the kind of entry: 0 makes a separator, -1 a task without an
    // icon, and other values pick an icon from the executable.
    if (task.icon_index == 0) {
      link = make_separator_link();
    } else if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                          reinterpret_cast<void**>(&link)))) {
      link->SetPath(exe);
      if (task.arguments) link->SetArguments(task.arguments);
      if (task.icon_index != -1) link->SetIconLocation(exe, task.icon_index);
      link->SetDescription(L"");
      set_title(link, task.title);
    }
    if (link) {
      collection->AddObject(link);
      // The collection holds its own reference, so the one from the creation is given up here.
      link->Release();
    }
  }
}

void CWin7Features::set_user_tasks(const std::list<user_task>& tasks) {
  if (!is_win7_or_later()) return;
  platform::com_ptr<ICustomDestinationList> list;
  if (FAILED(CoCreateInstance(CLSID_DestinationList, nullptr, CLSCTX_INPROC_SERVER, IID_ICustomDestinationList,
                              list.put_void())))
    return;
  UINT min_slots = 0;
  platform::com_ptr<IObjectArray> removed;
  // Opens the transaction: AddUserTasks is valid only after it, and nothing becomes visible until
  // CommitList.
  if (FAILED(list->BeginList(&min_slots, IID_IObjectArray, removed.put_void()))) return;
  platform::com_ptr<IObjectCollection> collection;
  if (FAILED(CoCreateInstance(CLSID_EnumerableObjectCollection, nullptr, CLSCTX_INPROC, IID_IObjectCollection,
                              collection.put_void())))
    return;
  add_user_tasks(collection.get(), tasks);
  platform::com_ptr<IObjectArray> array;
  if (FAILED(collection->QueryInterface(IID_IObjectArray, array.put_void()))) return;
  if (SUCCEEDED(list->AddUserTasks(array.get()))) list->CommitList();
}

void CWin7Features::clear_jump_list() {
  if (!is_win7_or_later()) return;
  platform::com_ptr<ICustomDestinationList> list;
  if (SUCCEEDED(CoCreateInstance(CLSID_DestinationList, nullptr, CLSCTX_INPROC_SERVER, IID_ICustomDestinationList,
                                 list.put_void())))
    list->DeleteList(nullptr);
}

}  // namespace installer::links
