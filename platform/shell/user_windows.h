#pragma once
// The window-manager side of the stand-in, as far as the shell features need
// it: registered window messages, the process's message filter, and the
// window and icon types of the taskbar interfaces. The stand-in has no
// windows; a window handle names none.
// Fault names: "RegisterWindowMessageW" [name], "ChangeWindowMessageFilter".

#include "platform/system/windows_types.h"

using HBITMAP = void*;
using HICON = void*;
using HMONITOR = void*;

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct MARGINS {
  int cxLeftWidth;
  int cxRightWidth;
  int cyTopHeight;
  int cyBottomHeight;
};

constexpr DWORD MSGFLT_ADD = 1;
constexpr DWORD MSGFLT_REMOVE = 2;

// The same id (0xC000 to 0xFFFF) for every registration of one name, compared
// without case; 0 for a null or empty name.
UINT RegisterWindowMessageW(LPCWSTR name);
// Lets (MSGFLT_ADD) or stops (MSGFLT_REMOVE) a message reach the process from
// less privileged ones; the stand-in records the filter.
BOOL ChangeWindowMessageFilter(UINT message, DWORD flag);
// FALSE: no window of the stand-in is maximised.
BOOL IsZoomed(HWND window);

namespace platform {
// True when a message is let through by ChangeWindowMessageFilter.
bool message_allowed(UINT message);
}  // namespace platform
