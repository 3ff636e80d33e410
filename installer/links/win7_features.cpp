/*
 * Gathers version data, verb captions and optional system functions once, then offers thin
 * wrappers over those functions. get_win7_features creates the shared object and runs init, which
 * looks up the functions by name so that the program still starts on Windows versions lacking
 * them. A pointer that was not found stays null, and each wrapper tests its pointer and falls back
 * to a harmless result. The id of the taskbar-button message is held outside the object, shared by
 * all instances.
 */
#include "installer/links/win7_features.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>

#include "platform/process/module.h"
#include "platform/process/module_table.h"

namespace installer::links {
namespace {

// The ENABLED attribute can only be read and the POLICY attribute only set, so the query and the
// two switches below use different ones.
constexpr DWORD DWMWA_NCRENDERING_ENABLED = 1;
constexpr DWORD DWMWA_NCRENDERING_POLICY = 2;
constexpr DWORD DWMNCRP_DISABLED = 1;
constexpr DWORD DWMNCRP_ENABLED = 2;
constexpr int caption_room = 1024;

// Set by taskbar_button_created_message; 0 until registered.
UINT taskbar_button_created_id = 0;

template <class T>
void resolve(HMODULE module, const char* name, T& pointer) {
  // GetProcAddress gives null for a name the module does not export, and the wrappers rely on that
  // null.
  pointer = reinterpret_cast<T>(GetProcAddress(module, name));
}

std::wstring load_caption(HMODULE module, UINT id) {
  wchar_t buffer[caption_room] = {};
  // When the string is missing the zeroed buffer stays empty, and so does the caption. Longer text
  // is cut to 1023 characters.
  LoadStringW(module, id, buffer, caption_room);
  return std::wstring(buffer, std::wcslen(buffer));
}

}  // namespace

// Until init runs, the zeroed record makes both version checks answer false.
CWin7Features::CWin7Features() { std::memset(&os_version_info, 0, sizeof os_version_info); }

CWin7Features::~CWin7Features() = default;

void CWin7Features::init() {
  std::memset(&os_version_info, 0, sizeof os_version_info);
  os_version_info.dwOSVersionInfoSize = sizeof os_version_info;
  // A failed query leaves version 0.0, so the system is treated as older than Vista.
  if (!GetVersionExW(&os_version_info)) std::memset(&os_version_info, 0, sizeof os_version_info);

  // GetModuleHandleW finds a module only if the process has already loaded it, and adds no
  // reference. A library loaded after init therefore contributes nothing: its pointers stay null.
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    resolve(user32, "ChangeWindowMessageFilter", ChangeWindowMessageFilter_);
    resolve(user32, "CalculatePopupWindowPosition", CalculatePopupWindowPosition_);
  }
  if (HMODULE shell32 = GetModuleHandleW(L"shell32.dll")) {
    resolve(shell32, "SetCurrentProcessExplicitAppUserModelID", SetCurrentProcessExplicitAppUserModelID_);
    resolve(shell32, "Shell_NotifyIconGetRect", Shell_NotifyIconGetRect_);
    resolve(shell32, "SHCreateItemFromParsingName", SHCreateItemFromParsingName_);
    resolve(shell32, "SHGetKnownFolderPath", SHGetKnownFolderPath_);
    // The captions are read from shell32 because the shell shows its verbs in the user's language
    // and invoke_shell_verb compares the text exactly. An empty caption makes that function do
    // nothing.
    taskbar_pin_caption = load_caption(shell32, 5386);
    start_pin_caption = load_caption(shell32, 5381);
    start_unpin_caption = load_caption(shell32, 5382);
  }
  if (HMODULE dwmapi = GetModuleHandleW(L"dwmapi.dll")) {
    resolve(dwmapi, "DwmSetIconicThumbnail", DwmSetIconicThumbnail_);
    resolve(dwmapi, "DwmSetIconicLivePreviewBitmap", DwmSetIconicLivePreviewBitmap_);
    resolve(dwmapi, "DwmInvalidateIconicBitmaps", DwmInvalidateIconicBitmaps_);
    resolve(dwmapi, "DwmSetWindowAttribute", DwmSetWindowAttribute_);
    resolve(dwmapi, "DwmGetWindowAttribute", DwmGetWindowAttribute_);
    resolve(dwmapi, "DwmIsCompositionEnabled", DwmIsCompositionEnabled_);
    resolve(dwmapi, "DwmExtendFrameIntoClientArea", DwmExtendFrameIntoClientArea_);
  }
}

// 6.1 and later; a later major version counts whatever its minor number.
bool CWin7Features::is_win7_or_later() const {
  // Version 6.0 fails, 6.1 passes, and 10.0 passes although its minor number is below 1.
  return os_version_info.dwMajorVersion > 6u ||
         (os_version_info.dwMajorVersion == 6u && os_version_info.dwMinorVersion >= 1u);
}

bool CWin7Features::is_vista_or_later() const { return os_version_info.dwMajorVersion >= 6u; }

UINT CWin7Features::taskbar_button_created_message() {
  // Registered on first use. A failed registration returns 0, so the next call tries again.
  if (taskbar_button_created_id == 0) {
    taskbar_button_created_id = RegisterWindowMessageW(L"TaskbarButtonCreated");
    // Without this filter entry, Windows would hold back the message when the process runs
    // elevated, since Explorer sends it from a lower integrity level.
    if (ChangeWindowMessageFilter_) ChangeWindowMessageFilter_(taskbar_button_created_id, MSGFLT_ADD);
  }
  return taskbar_button_created_id;
}

void CWin7Features::allow_taskbar_button_created_message() {
  // Uses the stored id as it stands, so taskbar_button_created_message has to be called first;
  // until then the id is 0.
  if (ChangeWindowMessageFilter_) ChangeWindowMessageFilter_(taskbar_button_created_id, MSGFLT_ADD);
}

HRESULT CWin7Features::set_process_app_user_model_id(const std::wstring& id) {
  // A system without this function counts as success, so callers need no version check of their
  // own.
  if (!SetCurrentProcessExplicitAppUserModelID_) return S_OK;
  return SetCurrentProcessExplicitAppUserModelID_(id.c_str());
}

RECT CWin7Features::get_notify_icon_rect(HWND window, UINT id) {
  // Starts zeroed, so an empty rectangle comes back when the function is not available.
  RECT rect{};
  if (Shell_NotifyIconGetRect_) {
    NOTIFYICONIDENTIFIER icon{};
    icon.cbSize = 28;
    icon.hWnd = window;
    icon.uID = id;
    Shell_NotifyIconGetRect_(&icon, &rect);
  }
  return rect;
}

HRESULT CWin7Features::create_shell_item(const wchar_t* path, IShellItem** item) {
  // The 1 is S_FALSE, which SUCCEEDED accepts, and item has not been written; test for S_OK before
  // using it.
  if (!SHCreateItemFromParsingName_) return 1;
  return SHCreateItemFromParsingName_(path, nullptr, IID_IShellItem, reinterpret_cast<void**>(item));
}

std::wstring CWin7Features::get_known_folder_path(REFKNOWNFOLDERID id) {
  if (!SHGetKnownFolderPath_) return {};
  LPWSTR path = nullptr;
  std::wstring result;
  if (SHGetKnownFolderPath_(id, 0, nullptr, &path) == S_OK && path) result = path;
  // The shell allocated this text and the caller must free it, even after a failed call; null is
  // accepted. The result already holds its own copy.
  CoTaskMemFree(path);
  return result;
}

HRESULT CWin7Features::set_iconic_thumbnail(HWND window, HBITMAP bitmap) {
  if (!DwmSetIconicThumbnail_) return S_OK;
  return DwmSetIconicThumbnail_(window, bitmap, 0);
}

HRESULT CWin7Features::invalidate_iconic_bitmaps(HWND window) {
  if (!DwmInvalidateIconicBitmaps_) return S_OK;
  return DwmInvalidateIconicBitmaps_(window);
}

void CWin7Features::enable_nc_rendering(HWND window) {
  if (!DwmSetWindowAttribute_) return;
  // This policy turns frame rendering on whatever the window's style says.
  DWORD policy = DWMNCRP_ENABLED;
  DwmSetWindowAttribute_(window, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
}

void CWin7Features::disable_nc_rendering(HWND window) {
  if (!DwmSetWindowAttribute_) return;
  DWORD policy = DWMNCRP_DISABLED;
  DwmSetWindowAttribute_(window, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
}

bool CWin7Features::is_nc_rendering_enabled(HWND window) {
  // A maximised window is reported as not rendered without asking the window manager; a failed
  // query below gives the same answer.
  if (IsZoomed(window) || !DwmGetWindowAttribute_) return false;
  BOOL enabled = FALSE;
  if (FAILED(DwmGetWindowAttribute_(window, DWMWA_NCRENDERING_ENABLED, &enabled, sizeof enabled))) return false;
  return enabled != FALSE;
}

HRESULT CWin7Features::extend_frame_into_client_area(HWND window, const MARGINS& margins) {
  if (!DwmExtendFrameIntoClientArea_) return S_OK;
  return DwmExtendFrameIntoClientArea_(window, &margins);
}

BOOL CWin7Features::calculate_popup_window_position(const POINT* anchor, const SIZE* window_size, UINT flags,
                                                     RECT* exclude, RECT* position) {
  // On FALSE the position has not been written, so the caller must place the popup itself.
  if (!CalculatePopupWindowPosition_) return FALSE;
  return CalculatePopupWindowPosition_(anchor, window_size, flags, exclude, position);
}

CWin7Features* get_win7_features() {
  // The pointer handed out is borrowed: this static owns the object, and callers must not delete
  // it.
  static std::unique_ptr<CWin7Features> owner;  // deleted at process exit
  if (!owner) {
    owner = std::make_unique<CWin7Features>();
    owner->init();
  }
  return owner.get();
}

}  // namespace installer::links
