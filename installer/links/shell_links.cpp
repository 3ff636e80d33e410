/*
 * Builds shell link objects through COM and writes them to disk. create_link makes and fills the
 * object, a caller may then add string properties to it, and save_link persists it through the
 * same object's IPersistFile. Saving writes the state at that moment, so properties have to be set
 * before it. COM must already be initialised on the calling thread.
 */
#include "installer/links/shell_links.h"

namespace installer::links {

IShellLinkW* create_link(const wchar_t* target, const wchar_t* arguments, const wchar_t* description,
                         int icon_index) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))) ||
      !link)
    return nullptr;
  link->SetPath(target);
  if (arguments) link->SetArguments(arguments);
  // Index 0 is a real icon, the first in the target file, which is why "no icon" needs -1.
  if (icon_index != -1) link->SetIconLocation(target, icon_index);
  link->SetDescription(description);
  return link;
}

void save_link(IShellLinkW* link, const wchar_t* path) {
  platform::com_ptr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return;
  file->Save(path, TRUE);
}

int write_link_file(const wchar_t* path, const wchar_t* target, const wchar_t* arguments,
                    const wchar_t* description, int icon_index) {
  platform::com_ptr<IShellLinkW> link(create_link(target, arguments, description, icon_index));
  if (!link) return 1;
  save_link(link.get(), path);
  return 0;
}

void set_link_property(IShellLinkW* link, const wchar_t* value, REFPROPERTYKEY key) {
  platform::com_ptr<IPropertyStore> store;
  if (FAILED(link->QueryInterface(IID_IPropertyStore, store.put_void()))) return;
  PROPVARIANT property;
  // The property gets its own copy of the string, so it is cleared below whether or not SetValue
  // succeeds.
  if (FAILED(InitPropVariantFromString(value, &property))) return;
  if (SUCCEEDED(store->SetValue(key, property))) store->Commit();
  PropVariantClear(&property);
}

void set_link_title(IShellLinkW* link, const wchar_t* value) { set_link_property(link, value, PKEY_Title); }

void set_link_app_user_model_id(IShellLinkW* link, const wchar_t* value) {
  set_link_property(link, value, PKEY_AppUserModel_ID);
}

}  // namespace installer::links
