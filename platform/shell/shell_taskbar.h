/*
 * Gives the shapes a caller needs to build a jump list or a thumbnail toolbar; nothing here has a
 * body. Tasks are gathered in an IObjectCollection, which is itself an IObjectArray and so can go
 * straight to AddUserTasks, between BeginList and CommitList. Thumbnail buttons go to
 * ITaskbarList3 as a THUMBBUTTON array with its count.
 */
#pragma once
// The taskbar and jump-list interfaces of the shell: the taskbar list
// (CLSID_TaskbarList), the destination list (CLSID_DestinationList) and the
// object collection (CLSID_EnumerableObjectCollection). The stand-in has no
// taskbar: CoCreateInstance answers REGDB_E_CLASSNOTREG for these classes,
// and only their shapes are declared here.

#include "platform/shell/com.h"
#include "platform/shell/user_windows.h"

extern const CLSID CLSID_TaskbarList;
extern const CLSID CLSID_DestinationList;
extern const CLSID CLSID_EnumerableObjectCollection;
extern const IID IID_ITaskbarList3;
extern const IID IID_ICustomDestinationList;
extern const IID IID_IObjectCollection;
extern const IID IID_IObjectArray;

// Bits of THUMBBUTTON::dwMask, combined with OR: 0x2 | 0x4 = 0x6 announces an icon and a tooltip.
constexpr DWORD THB_BITMAP = 0x1;
constexpr DWORD THB_ICON = 0x2;
constexpr DWORD THB_TOOLTIP = 0x4;
constexpr DWORD THB_FLAGS = 0x8;

// On Windows a field whose bit is absent from dwMask is ignored, so filling hIcon without THB_ICON
// shows nothing.
struct THUMBBUTTON {
  DWORD dwMask;
  UINT iId;
  UINT iBitmap;
  HICON hIcon;
  // Fixed buffer: 259 characters and the NUL.
  WCHAR szTip[260];
  DWORD dwFlags;
};

struct NOTIFYICONIDENTIFIER {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  GUID guidItem;
};

class IObjectArray : public IUnknown {
 public:
  virtual HRESULT GetCount(UINT* count) = 0;
  virtual HRESULT GetAt(UINT index, REFIID riid, void** object) = 0;
};

// Adds the writing half; readers can be handed the same object as a plain IObjectArray.
class IObjectCollection : public IObjectArray {
 public:
  virtual HRESULT AddObject(IUnknown* object) = 0;
  virtual HRESULT AddFromArray(IObjectArray* source) = 0;
  virtual HRESULT RemoveObjectAt(UINT index) = 0;
  virtual HRESULT Clear() = 0;
};

class ICustomDestinationList : public IUnknown {
 public:
  virtual HRESULT SetAppID(LPCWSTR id) = 0;
  virtual HRESULT BeginList(UINT* min_slots, REFIID riid, void** removed) = 0;
  virtual HRESULT AddUserTasks(IObjectArray* tasks) = 0;
  virtual HRESULT CommitList() = 0;
  virtual HRESULT DeleteList(LPCWSTR app_id) = 0;
};

class ITaskbarList3 : public IUnknown {
 public:
  // Windows requires this call before the other methods of the object.
  virtual HRESULT HrInit() = 0;
  virtual HRESULT RegisterTab(HWND tab, HWND owner) = 0;
  virtual HRESULT UnregisterTab(HWND tab) = 0;
  virtual HRESULT SetTabOrder(HWND tab, HWND insert_before) = 0;
  virtual HRESULT SetTabActive(HWND tab, HWND owner, DWORD reserved) = 0;
  virtual HRESULT ActivateTab(HWND window) = 0;
  virtual HRESULT SetOverlayIcon(HWND window, HICON icon, LPCWSTR description) = 0;
  virtual HRESULT ThumbBarAddButtons(HWND window, UINT count, THUMBBUTTON* buttons) = 0;
  virtual HRESULT ThumbBarUpdateButtons(HWND window, UINT count, THUMBBUTTON* buttons) = 0;
};
