#pragma once
// The shell stand-in: special folders, the shell automation object
// (CLSID_Shell) with its folders, folder items and their verbs, shell items
// parsed from paths, and the Start-menu pin object (CLSID_StartMenuPin).
//
// A file's verbs are the pin and unpin captions of the shell32 string table
// (platform/shell/shell_strings.h). Only link files (".lnk") have them: "Pin to
// taskbar" while the link is not pinned there, then "Pin to Start menu" or
// "Unpin from Start menu". Running a pin verb copies the link into the pin
// folder below the profile root; the unpin verb removes it from there, and
// IStartMenuPinnedList::RemoveFromList removes it from both pin folders.
//
// Fault names (subject in brackets): "SHGetSpecialFolderPathW" [the CSIDL in
// decimal], "SHGetKnownFolderPath", "SHCreateItemFromParsingName" [path],
// "SetCurrentProcessExplicitAppUserModelID" [id], "IShellDispatch::NameSpace"
// [folder], "Folder::ParseName" [file], "FolderItem::Verbs" [file],
// "FolderItemVerbs::get_Count" [file], "FolderItemVerb::DoIt" [caption],
// "IStartMenuPinnedList::RemoveFromList" [file]; Linux paths as subjects.

#include <string>

#include "platform/shell/com.h"
#include "platform/shell/special_folders.h"

// Fills path (room for MAX_PATH characters or more) with the folder in
// Windows form. The profile's folders exist as on Windows: a missing one is
// made on demand, with or without `create`. FALSE for a folder the stand-in
// does not have. Fault name "SHGetSpecialFolderPathW", subject the CSIDL in
// decimal.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;
extern const KNOWNFOLDERID FOLDERID_RoamingAppData;
extern const KNOWNFOLDERID FOLDERID_LocalAppData;
extern const KNOWNFOLDERID FOLDERID_Desktop;
extern const KNOWNFOLDERID FOLDERID_StartMenu;
extern const KNOWNFOLDERID FOLDERID_Programs;
// The folder in a CoTaskMemAlloc text (the caller frees it); E_INVALIDARG for
// an unknown folder, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a missing one.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, LPWSTR* path);

// The application user-model id of the running process (empty until set).
HRESULT SetCurrentProcessExplicitAppUserModelID(LPCWSTR id);
HRESULT GetCurrentProcessExplicitAppUserModelID(LPWSTR* id);

extern const CLSID CLSID_Shell;
extern const CLSID CLSID_StartMenuPin;
extern const IID IID_IShellDispatch;
extern const IID IID_Folder;
extern const IID IID_FolderItem;
extern const IID IID_FolderItemVerbs;
extern const IID IID_FolderItemVerb;
extern const IID IID_IShellItem;
extern const IID IID_IStartMenuPinnedList;

class FolderItemVerb : public IUnknown {
 public:
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT DoIt() = 0;
};

class FolderItemVerbs : public IUnknown {
 public:
  virtual HRESULT get_Count(LONG* count) = 0;
  // index: a VT_I4 value; S_FALSE with a null verb for an index out of range.
  virtual HRESULT Item(VARIANT index, FolderItemVerb** verb) = 0;
};

class FolderItem : public IUnknown {
 public:
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT get_Path(BSTR* path) = 0;
  virtual HRESULT Verbs(FolderItemVerbs** verbs) = 0;
};

class Folder : public IUnknown {
 public:
  // name: a file name in the folder, or a full path of a file in it.
  // S_FALSE with a null item when there is no such file.
  virtual HRESULT ParseName(BSTR name, FolderItem** item) = 0;
};

class IShellDispatch : public IUnknown {
 public:
  // folder: a VT_BSTR path. S_FALSE with a null folder when it does not exist.
  virtual HRESULT NameSpace(VARIANT folder, Folder** result) = 0;
};

enum SIGDN : std::uint32_t { SIGDN_NORMALDISPLAY = 0, SIGDN_FILESYSPATH = 0x80058000u };

class IShellItem : public IUnknown {
 public:
  virtual HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) = 0;
};

class IStartMenuPinnedList : public IUnknown {
 public:
  virtual HRESULT RemoveFromList(IShellItem* item) = 0;
};

// A shell item for an existing file or folder; bind_context must be null.
HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* bind_context, REFIID riid, void** item);

namespace platform::shell {

// The pin folders, as Linux paths below the profile root.
std::string taskbar_pin_folder();
std::string start_menu_pin_folder();

}  // namespace platform::shell
