#include "platform/registry/registry.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_text.h"
#include "platform/system/fault_injection.h"

using platform::registry::hive;
using platform::registry::hive_key;
using platform::registry::hive_value;

// An open key: its path below HKEY_CURRENT_USER and the rights it was opened with.
struct hkey_object {
  std::vector<std::wstring> path;
  REGSAM access = 0;
};

namespace {

// The handles that are open now. A handle is followed only after it was found here under the lock,
// so a closed or made-up one is refused without being dereferenced.
struct handle_table {
  std::mutex lock;
  std::set<HKEY> open;
};

handle_table& handles() {
  static handle_table t;
  return t;
}

// The key behind a handle, as a copy (the handle may be closed by another thread).
bool key_of(HKEY h, hkey_object& key) {
  // The predefined handle is not in the table and has no hkey_object behind it, so it must be
  // caught before the look-up.
  if (h == HKEY_CURRENT_USER) {
    key = hkey_object{{}, KEY_ALL_ACCESS};
    return true;
  }
  auto& t = handles();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!t.open.count(h)) return false;
  key = *h;
  return true;
}

HKEY new_handle(std::vector<std::wstring> path, REGSAM access) {
  HKEY h = new hkey_object{std::move(path), access};
  auto& t = handles();
  std::lock_guard<std::mutex> guard(t.lock);
  t.open.insert(h);
  return h;
}

bool still_open(HKEY h) {
  auto& t = handles();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.open.count(h) != 0;
}

using change_fn = std::function<LONG(hive&, bool&)>;

// A change through a key handle is written when the last open handle is
// closed, or at RegFlushKey; one through HKEY_CURRENT_USER at once.
LONG change_through(HKEY h, const change_fn& change) {
  const bool later = h != HKEY_CURRENT_USER;
  bool changed = false;
  LONG result = platform::registry::modify(
      [&](hive& hv, bool& c) {
        LONG r = change(hv, c);
        changed = c;
        return r;
      },
      later);
  // A handle closed meanwhile by another thread may have been the last one.
  if (result == ERROR_SUCCESS && changed && later && !still_open(h)) return platform::registry::flush(false);
  return result;
}

// Runs `look` on the current hive.
LONG look_at(const std::function<LONG(hive_key& root)>& look) {
  return platform::registry::read([&](hive& h) { return look(h.root); });
}

// Empty parts are dropped, so "\A\\B\" gives {A, B}. Null and "" give no parts, which callers take
// as the handle's own key.
std::vector<std::wstring> split(LPCWSTR sub_key) {
  std::vector<std::wstring> parts;
  if (!sub_key) return parts;
  std::wstring_view rest(sub_key);
  while (!rest.empty()) {
    auto end = rest.find(L'\\');
    auto part = rest.substr(0, end);
    if (!part.empty()) parts.emplace_back(part);
    rest = end == std::wstring_view::npos ? std::wstring_view{} : rest.substr(end + 1);
  }
  return parts;
}

// Puts the separator between parts only, so the path of HKEY_CURRENT_USER gives an empty text.
std::wstring joined(const std::vector<std::wstring>& path) {
  std::wstring text;
  for (const auto& part : path) {
    if (!text.empty()) text += L'\\';
    text += part;
  }
  return text;
}

// The default value leaves the last name empty: "Software\App\". A value directly below
// HKEY_CURRENT_USER gives "\Name".
std::wstring value_subject(const std::vector<std::wstring>& path, LPCWSTR value_name) {
  return joined(path) + L'\\' + (value_name ? value_name : L"");
}

// Takes `path` by value, so the caller's own path stays as it is.
std::vector<std::wstring> appended(std::vector<std::wstring> path, const std::vector<std::wstring>& more) {
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

// The key a handle names in a freshly read hive: ERROR_INVALID_HANDLE for an
// unknown handle, ERROR_KEY_DELETED for a key that is gone.
LONG resolve(HKEY h, hive_key& root, hkey_object& key, hive_key*& node) {
  // Asks the table again, although the callers have done so already: the handle may have been
  // closed between that check and the callback.
  if (!key_of(h, key)) return ERROR_INVALID_HANDLE;
  node = root.find_path(key.path);
  return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Every bit of `right` must be granted, not just one of them.
bool allowed(const hkey_object& key, REGSAM right) { return (key.access & right) == right; }

const wchar_t* name_or_default(LPCWSTR name) { return name ? name : L""; }

// Copies a name into a caller's buffer of *size characters.
LONG put_name(const std::wstring& name, LPWSTR buffer, LPDWORD size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  // *size counts the terminator on the way in but not on the way out: "Run" needs at least 4 and
  // sets 3. When the buffer is too small, *size keeps the caller's number.
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Hands a value's data to a caller by the size rules of the header.
LONG put_data(const hive_value& value, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  // Sizes refer to the bytes in the caller's form, not to the stored data, so the conversion comes
  // before any comparison.
  std::string bytes = platform::registry::to_caller_bytes(value.type, value.data);
  if (type) *type = value.type;
  if (!size) return ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  // With 10 bytes to hand over and *size = 4, nothing is copied, *size becomes 10 and the caller
  // can try again with a larger buffer; the type has been set by then. Without a buffer the same
  // size comes back with ERROR_SUCCESS.
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data && !bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  *size = needed;
  return ERROR_SUCCESS;
}

// Shared by RegDeleteTreeW and SHDeleteKeyW, which differ only in the call name given to the fault
// hook.
LONG delete_tree(HKEY hKey, LPCWSTR lpSubKey, const char* call) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  auto sub = split(lpSubKey);
  if (platform::fault::hit(call, joined(appended(key.path, sub)))) return ERROR_ACCESS_DENIED;
  return change_through(hKey, [&](hive& h, bool& changed) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, h.root, key, node); r != ERROR_SUCCESS) return r;
    // Without a sub key the handle's own key is cleared but stays in place, so the handle remains
    // usable. With one, that key is removed from its parent.
    if (sub.empty()) {
      h.edit(key.path)->clear();
      changed = true;
      return ERROR_SUCCESS;
    }
    // `sub` has at least one part here, so end() - 1 is valid. For the sub key "A\B" this is the
    // handle's path plus A, and B is what gets erased.
    std::vector<std::wstring> above = appended(key.path, std::vector<std::wstring>(sub.begin(), sub.end() - 1));
    hive_key* parent = h.root.find_path(above);
    // Looks before edit() is called, so a missing key leaves the hive alone and `changed` false.
    if (!parent || !parent->find_key(sub.back())) return ERROR_FILE_NOT_FOUND;
    h.edit(above)->erase_key(sub.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  auto path = appended(key.path, split(lpSubKey));
  if (platform::fault::hit("RegOpenKeyExW", joined(path))) return ERROR_ACCESS_DENIED;
  LONG result = look_at([&](hive_key& root) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, root, key, node); r != ERROR_SUCCESS) return r;
    return root.find_path(path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (result != ERROR_SUCCESS) return result;
  *phkResult = new_handle(std::move(path), samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                        const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  auto sub = split(lpSubKey);
  auto path = appended(key.path, sub);
  if (platform::fault::hit("RegCreateKeyExW", joined(path))) return ERROR_ACCESS_DENIED;
  if (!sub.empty() && !allowed(key, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  if (path.size() > platform::registry::max_key_depth) return ERROR_INVALID_PARAMETER;
  // Follows the existing keys of the path, taking their stored case; `found`
  // counts them.
  auto existing = [&](hive_key& root, hive_key*& node, std::size_t& found) -> LONG {
    if (LONG r = resolve(hKey, root, key, node); r != ERROR_SUCCESS) return r;
    for (found = 0; found < sub.size(); ++found) {
      hive_key* next = node->find_key(sub[found]);
      if (!next) break;
      path[key.path.size() + found] = next->name;
      node = next;
    }
    return ERROR_SUCCESS;
  };
  // An existing key opens without the lock; a new one is created under it and
  // written with the new handle's changes.
  bool all_exist = false;
  LONG result = look_at([&](hive_key& root) -> LONG {
    hive_key* node = nullptr;
    std::size_t found = 0;
    LONG r = existing(root, node, found);
    all_exist = found == sub.size();
    return r;
  });
  if (result != ERROR_SUCCESS) return result;
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  if (!all_exist) {
    result = platform::registry::modify(
        [&](hive& h, bool& changed) -> LONG {
          hive_key* node = nullptr;
          std::size_t found = 0;
          if (LONG r = existing(h.root, node, found); r != ERROR_SUCCESS || found == sub.size()) return r;
          node = h.edit(std::vector<std::wstring>(path.begin(), path.begin() + key.path.size() + found));
          for (std::size_t i = found; i < sub.size(); ++i) {
            node->forget_raw_key(sub[i]);
            node = &node->keys.emplace_back(sub[i]);
          }
          disposition = REG_CREATED_NEW_KEY;
          changed = true;
          return ERROR_SUCCESS;
        },
        true);
    if (result != ERROR_SUCCESS) return result;
  }
  *phkResult = new_handle(std::move(path), samDesired);
  if (lpdwDisposition) *lpdwDisposition = disposition;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  if (platform::fault::hit("RegQueryValueExW", value_subject(key.path, lpValueName))) return ERROR_ACCESS_DENIED;
  if (!allowed(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return look_at([&](hive_key& root) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, root, key, node); r != ERROR_SUCCESS) return r;
    // A null name stands for the default value, which is kept under the empty name.
    const hive_value* value = node->find_value(name_or_default(lpValueName));
    if (!value) return ERROR_FILE_NOT_FOUND;
    return put_data(*value, lpType, lpData, lpcbData);
  });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  if (platform::fault::hit("RegSetValueExW", value_subject(key.path, lpValueName))) return ERROR_ACCESS_DENIED;
  if (!allowed(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // Null data is accepted only with a size of 0, which stores an empty value.
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  std::string bytes = platform::registry::from_caller_bytes(dwType, lpData, cbData);
  std::wstring name = name_or_default(lpValueName);
  return change_through(hKey, [&](hive& h, bool& changed) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, h.root, key, node); r != ERROR_SUCCESS) return r;
    // The change goes to the node that edit() returns, not to the one resolve found; the value is
    // therefore looked up after this step.
    node = h.edit(key.path);
    node->forget_raw_value(name);
    // An existing value keeps its place and its stored name; only type and data are replaced. A
    // new one goes to the end, so the indexes of the others in RegEnumValueW stay the same.
    // `bytes` is moved out in both cases, so the callback can store the data only once.
    if (hive_value* value = node->find_value(name)) {
      value->type = dwType;
      value->data = std::move(bytes);
    } else {
      node->values.push_back(hive_value{name, dwType, std::move(bytes)});
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  if (platform::fault::hit("RegDeleteValueW", value_subject(key.path, lpValueName))) return ERROR_ACCESS_DENIED;
  if (!allowed(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return change_through(hKey, [&](hive& h, bool& changed) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, h.root, key, node); r != ERROR_SUCCESS) return r;
    // A missing value returns before edit() with `changed` still false, so the handle is not
    // marked and nothing is written for it.
    if (!node->find_value(name_or_default(lpValueName))) return ERROR_FILE_NOT_FOUND;
    h.edit(key.path)->erase_value(name_or_default(lpValueName));
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  if (platform::fault::hit("RegEnumKeyExW", joined(key.path))) return ERROR_ACCESS_DENIED;
  if (!allowed(key, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  LONG result = look_at([&](hive_key& root) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, root, key, node); r != ERROR_SUCCESS) return r;
    // The index is a position in the key's present list. Nothing is remembered between calls, so
    // keys added or removed during an enumeration can shift what an index means.
    if (dwIndex >= node->keys.size()) return ERROR_NO_MORE_ITEMS;
    return put_name(node->keys[dwIndex].name, lpName, lpcchName);
  });
  if (result != ERROR_SUCCESS) return result;
  // Classes and write times are not kept: the class comes back empty and the time as zero, and
  // only after the name was delivered.
  if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = L'\0';
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  if (platform::fault::hit("RegEnumValueW", joined(key.path))) return ERROR_ACCESS_DENIED;
  if (!allowed(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return look_at([&](hive_key& root) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, root, key, node); r != ERROR_SUCCESS) return r;
    if (dwIndex >= node->values.size()) return ERROR_NO_MORE_ITEMS;
    const hive_value& value = node->values[dwIndex];
    // The name is handed over first, so a data buffer that is too small returns ERROR_MORE_DATA
    // with the name size already changed. The caller must set it again before the next try: "Path"
    // leaves 4, but needs 5.
    if (LONG r = put_name(value.name, lpValueName, lpcchValueName); r != ERROR_SUCCESS) return r;
    return put_data(value, lpType, lpData, lpcbData);
  });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  if (platform::fault::hit("RegQueryInfoKeyW", joined(key.path))) return ERROR_ACCESS_DENIED;
  if (!allowed(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // Collected in locals and handed out only after the read succeeded, so a failing call leaves the
  // caller's variables untouched.
  DWORD max_key = 0, max_name = 0, max_data = 0, keys = 0, values = 0;
  LONG result = look_at([&](hive_key& root) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, root, key, node); r != ERROR_SUCCESS) return r;
    // Name lengths are in characters without the terminator: with keys "A" and "Tools" the result
    // is 5, and RegEnumKeyExW needs a buffer of 6.
    for (const auto& k : node->keys) max_key = std::max<DWORD>(max_key, static_cast<DWORD>(k.name.size()));
    for (const auto& v : node->values) {
      max_name = std::max<DWORD>(max_name, static_cast<DWORD>(v.name.size()));
      // Measured in the caller's form, as put_data does, so a buffer of this size holds any value
      // of the key.
      max_data = std::max<DWORD>(
          max_data, static_cast<DWORD>(platform::registry::to_caller_bytes(v.type, v.data).size()));
    }
    keys = static_cast<DWORD>(node->keys.size());
    values = static_cast<DWORD>(node->values.size());
    return ERROR_SUCCESS;
  });
  if (result != ERROR_SUCCESS) return result;
  if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = L'\0';
  if (lpcchClass) *lpcchClass = 0;
  if (lpcSubKeys) *lpcSubKeys = keys;
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = max_key;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = values;
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = max_name;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = max_data;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return delete_tree(hKey, lpSubKey, "RegDeleteTreeW"); }

// Unlike delete_tree, removes only a key without sub keys, and with no sub key given it removes
// the handle's own key. The handle then stays open, but calls that resolve it return
// ERROR_KEY_DELETED.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  auto sub = split(lpSubKey);
  auto path = appended(key.path, sub);
  if (platform::fault::hit("RegDeleteKeyW", joined(path))) return ERROR_ACCESS_DENIED;
  // Also guards the callback, where path.back() and path.end() - 1 need at least one part.
  if (path.empty()) return ERROR_ACCESS_DENIED;  // HKEY_CURRENT_USER itself
  return change_through(hKey, [&](hive& h, bool& changed) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, h.root, key, node); r != ERROR_SUCCESS) return r;
    std::vector<std::wstring> above(path.begin(), path.end() - 1);
    hive_key* parent = h.root.find_path(above);
    hive_key* target = parent ? parent->find_key(path.back()) : nullptr;
    if (!target) return ERROR_FILE_NOT_FOUND;
    if (!target->keys.empty()) return ERROR_ACCESS_DENIED;
    h.edit(above)->erase_key(path.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  bool write = false;
  {
    auto& t = handles();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.open.erase(hKey)) return ERROR_INVALID_HANDLE;
    // The last open handle writes what all of them changed.
    write = t.open.empty();
  }
  delete hKey;
  return write ? platform::registry::flush(false) : ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY hKey) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  return platform::registry::flush(true);
}

LSTATUS SHDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) { return delete_tree(hKey, lpSubKey, "SHDeleteKeyW"); }

// Deletes a value in a key below the handle without opening that key. A missing key and a missing
// value both give ERROR_FILE_NOT_FOUND, and the change is marked on hKey itself.
LSTATUS SHDeleteValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValue) {
  hkey_object key;
  if (!key_of(hKey, key)) return ERROR_INVALID_HANDLE;
  auto path = appended(key.path, split(lpSubKey));
  if (platform::fault::hit("SHDeleteValueW", value_subject(path, lpValue))) return ERROR_ACCESS_DENIED;
  return change_through(hKey, [&](hive& h, bool& changed) -> LONG {
    hive_key* node = nullptr;
    if (LONG r = resolve(hKey, h.root, key, node); r != ERROR_SUCCESS) return r;
    hive_key* target = h.root.find_path(path);
    if (!target || !target->find_value(name_or_default(lpValue))) return ERROR_FILE_NOT_FOUND;
    h.edit(path)->erase_value(name_or_default(lpValue));
    changed = true;
    return ERROR_SUCCESS;
  });
}
