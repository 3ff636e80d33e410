/*
 * Passes taskbar operations for windows on to the shell's ITaskbarList3, making a new COM object
 * for each operation and keeping no state between them. COM must be initialised on the calling
 * thread; when the object cannot be created or initialised, the operation is silently dropped.
 * make_thumb_button needs no COM: it prepares the records that the two thumb-bar functions send.
 */
#include <cwchar>

#include "installer/links/win7_features.h"

namespace installer::links {
namespace {

// Runs one call on a fresh, initialised taskbar-list object.
template <class Call>
void with_taskbar(Call call) {
  platform::com_ptr<ITaskbarList3> taskbar;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              taskbar.put_void())))
    return;
  // HrInit has to succeed before other methods of the object may be used.
  if (SUCCEEDED(taskbar->HrInit())) call(taskbar.get());
}

}  // namespace

void register_tab(HWND tab, HWND owner) {
  with_taskbar([&](ITaskbarList3* t) {
    // The tab must be registered before it can be ordered or activated; the null in SetTabOrder
    // puts it at the end of the list.
    t->RegisterTab(tab, owner);
    t->SetTabOrder(tab, nullptr);
    t->SetTabActive(tab, owner, 0);
  });
}

void unregister_tab(HWND tab) {
  with_taskbar([&](ITaskbarList3* t) { t->UnregisterTab(tab); });
}

void activate_tab(HWND window) {
  with_taskbar([&](ITaskbarList3* t) { t->ActivateTab(window); });
}

void set_overlay_icon(HWND window, HICON icon, const wchar_t* description) {
  with_taskbar([&](ITaskbarList3* t) { t->SetOverlayIcon(window, icon, description); });
}

void thumb_bar_add_buttons(HWND window, UINT count, THUMBBUTTON* buttons) {
  with_taskbar([&](ITaskbarList3* t) { t->ThumbBarAddButtons(window, count, buttons); });
}

void thumb_bar_update_buttons(HWND window, UINT count, THUMBBUTTON* buttons) {
  with_taskbar([&](ITaskbarList3* t) { t->ThumbBarUpdateButtons(window, count, buttons); });
}

bool make_thumb_button(THUMBBUTTON& button, const wchar_t* tip, UINT id, HICON icon, DWORD flags, DWORD mask) {
  std::size_t len = tip ? std::wcslen(tip) : 0;
  // The terminating zero is counted too: a tip of 259 characters fits the 260 places, one of 260
  // is refused.
  if (len + 1 > sizeof button.szTip / sizeof button.szTip[0]) return false;
  button.dwMask = mask;
  button.iId = id;
  button.hIcon = icon;
  std::wmemcpy(button.szTip, tip ? tip : L"", len + 1);
  button.dwFlags = flags;
  return true;
}

}  // namespace installer::links
