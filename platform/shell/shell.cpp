#include "platform/shell/shell.h"

#include <cwchar>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/shell/shell_link.h"
#include "platform/shell/shell_strings.h"
#include "platform/system/fault_injection.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace fs = std::filesystem;

const CLSID CLSID_Shell = {0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const CLSID CLSID_StartMenuPin = {0xA2A9545D, 0xA0C2, 0x42B4, {0x97, 0x08, 0xA0, 0xB2, 0xBA, 0xDD, 0x77, 0xC8}};
const IID IID_IShellDispatch = {0xD8F015C0, 0xC278, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_Folder = {0xBBCBDE60, 0xC3FF, 0x11CE, {0x83, 0x50, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_FolderItem = {0xFAC32C80, 0xCBE4, 0x11CE, {0x83, 0x50, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_FolderItemVerbs = {0x1F8352C0, 0x50B0, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
const IID IID_FolderItemVerb = {0x08EC3E00, 0x50B0, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
const IID IID_IShellItem = {0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
const IID IID_IStartMenuPinnedList = {0x4CD19ADA, 0x25A5, 0x4A32, {0xB3, 0xB7, 0x34, 0x7B, 0xEE, 0x5B, 0xE3, 0x6B}};

const KNOWNFOLDERID FOLDERID_RoamingAppData = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
const KNOWNFOLDERID FOLDERID_LocalAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
const KNOWNFOLDERID FOLDERID_Desktop = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
const KNOWNFOLDERID FOLDERID_StartMenu = {0x625B53C3, 0xAB48, 0x4EC1, {0xBA, 0x1F, 0xA1, 0xEF, 0x41, 0x46, 0xFC, 0x19}};
const KNOWNFOLDERID FOLDERID_Programs = {0xA77F5D77, 0x2E2B, 0x44C3, {0xA6, 0xA2, 0xAB, 0xA6, 0x01, 0x05, 0x4A, 0x51}};

namespace {

// Win32 code 1168 is 0x490, so HRESULT_FROM_WIN32 turns it into 0x80070490, a failure code.
constexpr LONG ERROR_NOT_FOUND = 1168;

// The error_code overload makes a missing path or a failed lookup read as false instead of
// throwing out of an HRESULT method.
bool is_folder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string file_name_of(const std::string& linux_path) { return fs::path(linux_path).filename().string(); }

// Case does not matter, so "App.LNK" counts. A file named just ".lnk" does not, because
// std::filesystem sees no extension in it.
bool is_link_file(const std::string& linux_path) {
  return platform::lower_case(fs::path(linux_path).extension().string()) == ".lnk";
}

// The extra character holds the terminator, which is copied along with the text. Null means the
// allocation failed, which callers report as E_OUTOFMEMORY; otherwise the receiver frees the copy
// with CoTaskMemFree.
wchar_t* task_copy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Base of the stand-in's single-interface objects.
template <class Interface>
class object : public Interface {
 public:
  object(const IID& iid) : iid_(iid) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The out pointer is already null here, so a refused caller is not left with an old value.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid_)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return refs_.add_ref(); }
  ULONG Release() override {
    // The count is kept in a local because the object may be gone by the return. Deleting itself
    // requires that each object is made with new; its count starts at 1, which belongs to whoever
    // created it.
    ULONG left;
    if (refs_.release(left)) delete this;
    return left;
  }

 private:
  platform::ref_counted refs_;
  // Held by reference, so the IID passed in must outlive the object; the classes below pass
  // namespace-scope constants.
  const IID& iid_;
};

// What a verb does to the link file it belongs to.
enum class verb_action { pin_taskbar, pin_start, unpin_start };

// A link already at the pin's place (dangling or not) is replaced, never written through.
bool copy_into(const std::string& file, const std::string& folder) {
  if (!platform::create_folders(folder)) return false;
  // The pin is identified by file name alone: "/a/App.lnk" and "/b/App.lnk" share the pin
  // "App.lnk" in the same folder.
  const std::string pin = folder + "/" + file_name_of(file);
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling one is noticed too. When nothing is
  // there the test is false and the copy goes ahead.
  if (fs::is_symlink(fs::symlink_status(pin, ec)) && !fs::remove(pin, ec)) return false;
  fs::copy_file(file, pin, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// fs::remove also returns false when there was no such file, so an absent pin and a failed
// deletion look the same to the caller.
bool remove_from(const std::string& file, const std::string& folder) {
  std::error_code ec;
  return fs::remove(folder + "/" + file_name_of(file), ec);
}

// Carries its own path, action and caption, so it stays usable after the collection that made it
// is released. The action was chosen when that collection was built and is not checked again on
// running.
class verb final : public object<FolderItemVerb> {
 public:
  verb(std::string file, verb_action action, std::wstring caption)
      : object(IID_FolderItemVerb), file_(std::move(file)), action_(action), caption_(std::move(caption)) {}
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = SysAllocString(caption_.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT DoIt() override {
    if (platform::fault::hit("FolderItemVerb::DoIt", platform::to_utf8(caption_))) return E_FAIL;
    // Stays false unless an action succeeds, so each kind of file error ends as E_FAIL.
    bool done = false;
    switch (action_) {
      case verb_action::pin_taskbar: done = copy_into(file_, platform::shell::taskbar_pin_folder()); break;
      case verb_action::pin_start: done = copy_into(file_, platform::shell::start_menu_pin_folder()); break;
      case verb_action::unpin_start: done = remove_from(file_, platform::shell::start_menu_pin_folder()); break;
    }
    return done ? S_OK : E_FAIL;
  }

 private:
  std::string file_;
  verb_action action_;
  std::wstring caption_;
};

// A snapshot of the verbs at construction. Running one does not alter the list, so a caller that
// has just pinned a link must call Verbs again to be offered the unpin verb.
class verbs final : public object<FolderItemVerbs> {
 public:
  explicit verbs(const std::string& file) : object(IID_FolderItemVerbs), file_(file) {
    // Other files keep an empty list, so get_Count gives 0 and each VT_I4 index is out of range.
    if (!is_link_file(file)) return;
    // is_file follows symbolic links, so a dangling link in the pin folder counts as not pinned
    // and the pin verb is still offered.
    auto pinned = [&](const std::string& folder) { return is_file(folder + "/" + file_name_of(file)); };
    if (!pinned(platform::shell::taskbar_pin_folder()))
      list_.push_back({verb_action::pin_taskbar, platform::shell::shell32_caption(IDS_PIN_TO_TASKBAR)});
    // Exactly one Start-menu verb is added. A link pinned nowhere gets taskbar at index 0 and
    // Start menu at index 1; one already on the taskbar has its Start-menu verb at index 0, so
    // callers should go by caption, not position.
    if (pinned(platform::shell::start_menu_pin_folder()))
      list_.push_back({verb_action::unpin_start, platform::shell::shell32_caption(IDS_UNPIN_FROM_START_MENU)});
    else
      list_.push_back({verb_action::pin_start, platform::shell::shell32_caption(IDS_PIN_TO_START_MENU)});
  }
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    if (platform::fault::hit("FolderItemVerbs::get_Count", file_)) return E_FAIL;
    *count = static_cast<LONG>(list_.size());
    return S_OK;
  }
  HRESULT Item(VARIANT index, FolderItemVerb** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The type tag is checked before lVal is read, since the union may hold another member.
    if (index.vt != VT_I4) return DISP_E_TYPEMISMATCH;
    // Indexes start at 0: with two verbs, 0 and 1 succeed while 2 and -1 give S_FALSE. That code
    // passes SUCCEEDED, so callers must also test the pointer.
    if (index.lVal < 0 || static_cast<std::size_t>(index.lVal) >= list_.size()) return S_FALSE;
    const auto& entry = list_[static_cast<std::size_t>(index.lVal)];
    *out = new verb(file_, entry.first, entry.second);
    return S_OK;
  }

 private:
  std::string file_;
  std::vector<std::pair<verb_action, std::wstring>> list_;
};

class folder_item final : public object<FolderItem> {
 public:
  explicit folder_item(std::string file) : object(IID_FolderItem), file_(std::move(file)) {}
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = SysAllocString(platform::from_utf8(file_name_of(file_)).c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT get_Path(BSTR* path) override {
    if (!path) return E_POINTER;
    const std::optional<std::wstring> text = platform::to_windows_path(file_);
    if (!text) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    *path = SysAllocString(text->c_str());
    return *path ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Verbs(FolderItemVerbs** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (platform::fault::hit("FolderItem::Verbs", file_)) return E_FAIL;
    *out = new verbs(file_);
    return S_OK;
  }

 private:
  std::string file_;
};

class shell_folder final : public object<Folder> {
 public:
  explicit shell_folder(std::string path) : object(IID_Folder), path_(std::move(path)) {}
  HRESULT ParseName(BSTR name, FolderItem** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!name || !*name) return E_INVALIDARG;
    const std::wstring text(name);
    const std::optional<std::string> form = platform::from_windows_path(text);
    if (!form) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    const std::string file = text.find_first_of(L"\\/") == std::wstring::npos ? path_ + "/" + *form : *form;
    if (platform::fault::hit("Folder::ParseName", file)) return E_FAIL;
    std::error_code ec;
    if (!fs::exists(file, ec)) return S_FALSE;
    *out = new folder_item(file);
    return S_OK;
  }

 private:
  std::string path_;
};

class shell_dispatch final : public object<IShellDispatch> {
 public:
  shell_dispatch() : object(IID_IShellDispatch) {}
  HRESULT NameSpace(VARIANT folder, Folder** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (folder.vt != VT_BSTR || !folder.bstrVal) return E_INVALIDARG;
    const std::optional<std::string> form = platform::from_windows_path(folder.bstrVal);
    if (!form) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    const std::string& path = *form;
    if (platform::fault::hit("IShellDispatch::NameSpace", path)) return E_FAIL;
    if (!is_folder(path)) return S_FALSE;
    *out = new shell_folder(path);
    return S_OK;
  }
};

class shell_item final : public object<IShellItem> {
 public:
  explicit shell_item(std::wstring path) : object(IID_IShellItem), path_(std::move(path)) {}
  HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) override {
    if (!name) return E_POINTER;
    std::wstring text = path_;
    if (kind == SIGDN_NORMALDISPLAY) {
      const std::optional<std::string> file = platform::from_windows_path(path_);
      if (!file) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
      text = platform::from_utf8(file_name_of(*file));
    }
    *name = task_copy(text);
    return *name ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::wstring path_;
};

class start_menu_pin final : public object<IStartMenuPinnedList> {
 public:
  start_menu_pin() : object(IID_IStartMenuPinnedList) {}
  HRESULT RemoveFromList(IShellItem* item) override {
    if (!item) return E_INVALIDARG;
    LPWSTR path = nullptr;
    HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(hr)) return hr;
    const std::optional<std::string> form = platform::from_windows_path(path);
    CoTaskMemFree(path);
    if (!form) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    const std::string& file = *form;
    if (platform::fault::hit("IStartMenuPinnedList::RemoveFromList", file)) return E_FAIL;
    // As from Windows 7 on, the item leaves the taskbar as well.
    bool start = remove_from(file, platform::shell::start_menu_pin_folder());
    bool taskbar = remove_from(file, platform::shell::taskbar_pin_folder());
    return start || taskbar ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
};

// Guards app_id, which the setter and getter may reach from different threads.
std::mutex app_id_lock;
std::wstring app_id;

// Maps ids onto CSIDL values so that both folder functions draw on the same table. An empty result
// means the id is unknown.
std::string known_folder_relative(REFKNOWNFOLDERID id) {
  if (IsEqualGUID(id, FOLDERID_RoamingAppData)) return platform::special_folder_relative(CSIDL_APPDATA);
  if (IsEqualGUID(id, FOLDERID_LocalAppData)) return platform::special_folder_relative(CSIDL_LOCAL_APPDATA);
  if (IsEqualGUID(id, FOLDERID_Desktop)) return platform::special_folder_relative(CSIDL_DESKTOPDIRECTORY);
  if (IsEqualGUID(id, FOLDERID_StartMenu)) return platform::special_folder_relative(CSIDL_STARTMENU);
  if (IsEqualGUID(id, FOLDERID_Programs)) return platform::special_folder_relative(CSIDL_PROGRAMS);
  return {};
}

// The factory returns the object with its initial count of 1, as class_registration expects.
const platform::class_registration shell_class(CLSID_Shell, "Shell", []() -> IUnknown* { return new shell_dispatch; });
const platform::class_registration start_menu_pin_class(CLSID_StartMenuPin, "StartMenuPin",
                                                        []() -> IUnknown* { return new start_menu_pin; });

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  if (!path) return FALSE;
  if (platform::fault::hit("SHGetSpecialFolderPathW", std::to_string(csidl))) return FALSE;
  std::string relative = platform::special_folder_relative(csidl);
  if (relative.empty()) return FALSE;
  // A Windows profile always has these folders; the stand-in's profile gets
  // them on demand, whether the caller asks to create them or not.
  (void)create;
  std::string folder = platform::profile_path(relative);
  if (!is_folder(folder) && !platform::create_folders(folder)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const std::optional<std::wstring> form = platform::to_windows_path(folder);
  if (!form) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  const std::wstring& text = *form;
  if (text.size() >= static_cast<std::size_t>(MAX_PATH)) return FALSE;
  std::wmemcpy(path, text.c_str(), text.size() + 1);
  return TRUE;
}

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD, HANDLE, LPWSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (platform::fault::hit("SHGetKnownFolderPath")) return E_FAIL;
  std::string relative = known_folder_relative(id);
  if (relative.empty()) return E_INVALIDARG;
  std::string folder = platform::profile_path(relative);
  if (!is_folder(folder)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const std::optional<std::wstring> form = platform::to_windows_path(folder);
  if (!form) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  *path = task_copy(*form);
  return *path ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetCurrentProcessExplicitAppUserModelID(LPCWSTR id) {
  // The limit leaves out the terminator: 128 characters pass, 129 do not. An empty id is accepted
  // and returns the getter to its unset answer, E_FAIL.
  if (!id || std::wcslen(id) > 128) return E_INVALIDARG;
  if (platform::fault::hit("SetCurrentProcessExplicitAppUserModelID", std::wstring_view(id))) return E_FAIL;
  std::lock_guard<std::mutex> g(app_id_lock);
  app_id = id;
  return S_OK;
}

HRESULT GetCurrentProcessExplicitAppUserModelID(LPWSTR* id) {
  if (!id) return E_POINTER;
  // Held until the copy is made, so a concurrent set cannot change the text midway.
  std::lock_guard<std::mutex> g(app_id_lock);
  *id = nullptr;
  if (app_id.empty()) return E_FAIL;
  *id = task_copy(app_id);
  return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* bind_context, REFIID riid, void** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!path || bind_context) return E_INVALIDARG;
  if (platform::fault::hit("SHCreateItemFromParsingName", std::wstring_view(path))) return E_FAIL;
  const std::optional<std::string> file = platform::from_windows_path(path);
  if (!file) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  std::error_code ec;
  if (!fs::exists(*file, ec)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto* created = new shell_item(path);
  HRESULT hr = created->QueryInterface(riid, item);
  created->Release();
  return hr;
}

namespace platform::shell {

// Just builds the path; copy_into creates the folder when a link is pinned.
std::string taskbar_pin_folder() {
  return profile_path("AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/User Pinned/TaskBar");
}

std::string start_menu_pin_folder() {
  return profile_path("AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/User Pinned/StartMenu");
}

}  // namespace platform::shell
