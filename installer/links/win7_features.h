#pragma once
// What the shortcut code needs to know about the running shell, gathered once
// per process: the Windows version, the captions of the shell's pin and unpin
// verbs as shell32.dll spells them, and shell, window-manager and
// desktop-composition entry points looked up by name at run time. Beside them,
// taskbar and jump-list operations for application windows.

#include <list>
#include <string>

#include "platform/shell/com.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_link.h"
#include "platform/shell/shell_taskbar.h"
#include "platform/shell/user_windows.h"
#include "platform/system/system_info.h"

namespace installer::links {

// One entry of the jump list's user tasks: icon_index 0 is a separator, -1
// means no icon, any other value an icon of the running executable.
struct user_task {
  int icon_index = -1;
  const wchar_t* title = nullptr;
  const wchar_t* arguments = nullptr;
};

class CWin7Features {
 public:
  CWin7Features();
  virtual ~CWin7Features();
  CWin7Features(const CWin7Features&) = delete;
  CWin7Features& operator=(const CWin7Features&) = delete;

  // Fills the version record, the captions and the entry points.
  void init();

  bool is_win7_or_later() const;
  bool is_vista_or_later() const;

  std::wstring get_taskbar_pin_caption() const { return taskbar_pin_caption; }
  std::wstring get_start_pin_caption() const { return start_pin_caption; }
  std::wstring get_start_unpin_caption() const { return start_unpin_caption; }

  UINT taskbar_button_created_message();
  void allow_taskbar_button_created_message();
  HRESULT set_process_app_user_model_id(const std::wstring& id);
  RECT get_notify_icon_rect(HWND window, UINT id);
  HRESULT create_shell_item(const wchar_t* path, IShellItem** item);
  std::wstring get_known_folder_path(REFKNOWNFOLDERID id);
  HRESULT set_iconic_thumbnail(HWND window, HBITMAP bitmap);
  HRESULT invalidate_iconic_bitmaps(HWND window);
  void enable_nc_rendering(HWND window);
  void disable_nc_rendering(HWND window);
  bool is_nc_rendering_enabled(HWND window);
  HRESULT extend_frame_into_client_area(HWND window, const MARGINS& margins);
  BOOL calculate_popup_window_position(const POINT* anchor, const SIZE* window_size, UINT flags,
                                       RECT* exclude, RECT* position);
  void set_user_tasks(const std::list<user_task>& tasks);
  void clear_jump_list();

  // Which entry points init resolved (for the shell code and its tests).
  bool has_create_item_from_parsing_name() const { return SHCreateItemFromParsingName_ != nullptr; }

 private:
  using ChangeWindowMessageFilter_t = BOOL (*)(UINT, DWORD);
  using SetCurrentProcessExplicitAppUserModelID_t = HRESULT (*)(LPCWSTR);
  using Shell_NotifyIconGetRect_t = HRESULT (*)(const NOTIFYICONIDENTIFIER*, RECT*);
  using SHGetKnownFolderPath_t = HRESULT (*)(REFKNOWNFOLDERID, DWORD, HANDLE, LPWSTR*);
  using SHCreateItemFromParsingName_t = HRESULT (*)(LPCWSTR, void*, REFIID, void**);
  using DwmSetIconicThumbnail_t = HRESULT (*)(HWND, HBITMAP, DWORD);
  using DwmSetIconicLivePreviewBitmap_t = HRESULT (*)(HWND, HBITMAP, POINT*, DWORD);
  using DwmInvalidateIconicBitmaps_t = HRESULT (*)(HWND);
  using DwmSetWindowAttribute_t = HRESULT (*)(HWND, DWORD, const void*, DWORD);
  using DwmGetWindowAttribute_t = HRESULT (*)(HWND, DWORD, void*, DWORD);
  using DwmIsCompositionEnabled_t = HRESULT (*)(BOOL*);
  using DwmExtendFrameIntoClientArea_t = HRESULT (*)(HWND, const MARGINS*);
  using CalculatePopupWindowPosition_t = BOOL (*)(const POINT*, const SIZE*, UINT, RECT*, RECT*);

  std::wstring taskbar_pin_caption;
  std::wstring start_pin_caption;
  std::wstring start_unpin_caption;
  // The stand-in's version record is the extended one; its leading fields are
  // those of the plain record.
  OSVERSIONINFOEXW os_version_info;

  ChangeWindowMessageFilter_t ChangeWindowMessageFilter_ = nullptr;
  SetCurrentProcessExplicitAppUserModelID_t SetCurrentProcessExplicitAppUserModelID_ = nullptr;
  Shell_NotifyIconGetRect_t Shell_NotifyIconGetRect_ = nullptr;
  SHGetKnownFolderPath_t SHGetKnownFolderPath_ = nullptr;
  SHCreateItemFromParsingName_t SHCreateItemFromParsingName_ = nullptr;
  DwmSetIconicThumbnail_t DwmSetIconicThumbnail_ = nullptr;
  DwmSetIconicLivePreviewBitmap_t DwmSetIconicLivePreviewBitmap_ = nullptr;
  DwmInvalidateIconicBitmaps_t DwmInvalidateIconicBitmaps_ = nullptr;
  DwmSetWindowAttribute_t DwmSetWindowAttribute_ = nullptr;
  DwmGetWindowAttribute_t DwmGetWindowAttribute_ = nullptr;
  DwmIsCompositionEnabled_t DwmIsCompositionEnabled_ = nullptr;
  DwmExtendFrameIntoClientArea_t DwmExtendFrameIntoClientArea_ = nullptr;
  CalculatePopupWindowPosition_t CalculatePopupWindowPosition_ = nullptr;
};

// The process-wide instance, created and initialised on the first call. Not
// to be asked for from two threads at once.
CWin7Features* get_win7_features();

// Taskbar-list operations; each makes its own taskbar-list object.
void register_tab(HWND tab, HWND owner);
void unregister_tab(HWND tab);
void activate_tab(HWND window);
void set_overlay_icon(HWND window, HICON icon, const wchar_t* description);
void thumb_bar_add_buttons(HWND window, UINT count, THUMBBUTTON* buttons);
void thumb_bar_update_buttons(HWND window, UINT count, THUMBBUTTON* buttons);
// Fills a thumbnail button; false (the button untouched) when the tip does not
// fit its 260 characters with the terminating zero.
bool make_thumb_button(THUMBBUTTON& button, const wchar_t* tip, UINT id, HICON icon, DWORD flags, DWORD mask);

// Jump-list helpers of set_user_tasks.
IShellLinkW* make_separator_link();
void add_user_tasks(IObjectCollection* collection, const std::list<user_task>& tasks);

}  // namespace installer::links
