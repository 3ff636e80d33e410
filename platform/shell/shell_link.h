#pragma once
// The shell link object (CLSID_ShellLink): a ".lnk" file kept as a UTF-8 JSON
// document
//   {"target": ..., "arguments": ..., "description": ..., "icon_location": ...,
//    "icon_index": N, "properties": {"System.Title": ..., "System.AppUserModel.ID": ...}}
// with members absent when never set. The object offers IShellLinkW,
// IPersistFile and IPropertyStore; loading, retargeting and saving go through
// the same format.
//
// Fault names (subject in brackets): "IPersistFile::Load" [path],
// "IPersistFile::Save" [path], "IShellLinkW::GetPath" [target],
// "IPropertyStore::SetValue" [property name such as "System.Title"],
// "IPropertyStore::Commit".

#include "platform/shell/com.h"

constexpr DWORD SLGP_SHORTPATH = 0x1;
constexpr DWORD SLGP_UNCPRIORITY = 0x2;
constexpr DWORD SLGP_RAWPATH = 0x4;
constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;

extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkW;
extern const IID IID_IPersistFile;
extern const IID IID_IPropertyStore;

class IShellLinkW : public IUnknown {
 public:
  // find_data is not filled by the stand-in; pass null.
  virtual HRESULT GetPath(LPWSTR file, int max_chars, void* find_data, DWORD flags) = 0;
  virtual HRESULT SetPath(LPCWSTR file) = 0;
  virtual HRESULT GetArguments(LPWSTR args, int max_chars) = 0;
  virtual HRESULT SetArguments(LPCWSTR args) = 0;
  virtual HRESULT GetDescription(LPWSTR text, int max_chars) = 0;
  virtual HRESULT SetDescription(LPCWSTR text) = 0;
  virtual HRESULT GetIconLocation(LPWSTR path, int max_chars, int* index) = 0;
  virtual HRESULT SetIconLocation(LPCWSTR path, int index) = 0;
};

class IPersistFile : public IUnknown {
 public:
  virtual HRESULT Load(LPCOLESTR file, DWORD mode) = 0;
  // A null file saves over the file last loaded or saved with remember set.
  virtual HRESULT Save(LPCOLESTR file, BOOL remember) = 0;
  virtual HRESULT GetCurFile(LPWSTR* file) = 0;
};

// Holds System.Title and System.AppUserModel.ID (VT_LPWSTR) and
// System.AppUserModel.IsDestListSeparator (VT_BOOL); other keys are refused.
// SetValue changes the pending values, Commit makes them part of the link.
class IPropertyStore : public IUnknown {
 public:
  virtual HRESULT GetCount(DWORD* count) = 0;
  virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) = 0;
  virtual HRESULT SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) = 0;
  virtual HRESULT Commit() = 0;
};

namespace platform::shell {

// A new link object, its IShellLinkW reference handed out (count 1).
IShellLinkW* new_shell_link();

}  // namespace platform::shell
