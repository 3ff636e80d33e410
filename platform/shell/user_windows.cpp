/*
 * Keeps two process-wide records under one lock: the ids given to message names, and the messages
 * let through the filter. The two are independent; a message need not be registered to be allowed.
 */
#include "platform/shell/user_windows.h"

#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/system/fault_injection.h"

namespace {

struct message_table {
  std::mutex lock;
  std::map<std::wstring, UINT> ids;
  std::set<UINT> allowed;
  // The next unused id; it only grows, so an id is not given out twice.
  UINT next = 0xC000;
};

message_table& messages() {
  static message_table t;
  return t;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The null check above must come first, since a string view cannot be built from null.
  if (platform::fault::hit("RegisterWindowMessageW", std::wstring_view(name))) return 0;
  std::wstring key(name);
  // Folded so that "TaskbarCreated" and "TASKBARCREATED" share one entry.
  for (auto& c : key) c = static_cast<wchar_t>(std::towlower(c));
  auto& t = messages();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.ids.find(key);
  if (it != t.ids.end()) return it->second;
  // Tested after the lookup: once all 16384 ids are used, known names still get theirs.
  if (t.next > 0xFFFF) return 0;
  return t.ids[key] = t.next++;
}

BOOL ChangeWindowMessageFilter(UINT message, DWORD flag) {
  if (flag != MSGFLT_ADD && flag != MSGFLT_REMOVE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (platform::fault::hit("ChangeWindowMessageFilter")) return FALSE;
  auto& t = messages();
  std::lock_guard<std::mutex> g(t.lock);
  if (flag == MSGFLT_ADD)
    t.allowed.insert(message);
  else
    t.allowed.erase(message);
  return TRUE;
}

BOOL IsZoomed(HWND) { return FALSE; }

namespace platform {
bool message_allowed(UINT message) {
  auto& t = messages();
  std::lock_guard<std::mutex> g(t.lock);
  return t.allowed.count(message) != 0;
}
}  // namespace platform
