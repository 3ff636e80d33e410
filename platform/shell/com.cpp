/*
 * Provides in-process COM: an initialization count per thread, a table of classes, object
 * creation, and helpers for memory, strings and variants. Registration objects fill the table, and
 * CoCreateInstance searches it once the calling thread has initialized COM. Task memory and BSTRs
 * are laid out differently, so each must go back through its own free function.
 */
#include "platform/shell/com.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

#include "platform/system/fault_injection.h"

bool IsEqualGUID(REFGUID a, REFGUID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

bool IsEqualPropertyKey(REFPROPERTYKEY a, REFPROPERTYKEY b) { return IsEqualGUID(a.fmtid, b.fmtid) && a.pid == b.pid; }

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const PROPERTYKEY PKEY_Title = {{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 2};
const PROPERTYKEY PKEY_AppUserModel_ID = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
const PROPERTYKEY PKEY_AppUserModel_IsDestListSeparator = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 6};

namespace {

// The model has a meaning only while count is above zero; after that the thread may choose
// another.
struct thread_com {
  int count = 0;
  DWORD model = 0;
};
thread_local thread_com com_state;

struct registered_class {
  CLSID clsid;
  const char* name;
  platform::class_factory create;
};

// Filled by the static registrations before main, read afterwards.
struct class_table {
  std::mutex lock;
  std::vector<registered_class> classes;
};
// Built on first use, so a static registration in another source file finds the table ready
// whatever the order of initialization.
class_table& classes() {
  static class_table table;
  return table;
}

// The pointer is used after the lock is released, and a later registration could move the entries,
// so registrations must be finished by then.
const registered_class* find_class(REFCLSID clsid) {
  class_table& table = classes();
  std::lock_guard<std::mutex> hold(table.lock);
  for (const auto& c : table.classes)
    if (IsEqualGUID(c.clsid, clsid)) return &c;
  return nullptr;
}

}  // namespace

namespace platform {

int com_init_count() { return com_state.count; }

class_registration::class_registration(REFCLSID clsid, const char* name, class_factory create) {
  class_table& table = classes();
  std::lock_guard<std::mutex> hold(table.lock);
  table.classes.push_back({clsid, name, create});
}

}  // namespace platform

HRESULT CoInitializeEx(void*, DWORD coinit) {
  if (platform::fault::hit("CoInitializeEx")) return E_FAIL;
  DWORD model = coinit & COINIT_APARTMENTTHREADED;
  // S_FALSE is a success and needs its own CoUninitialize: two matching calls leave the count at
  // 2. A call with the other model leaves the count alone and must not be paired.
  if (com_state.count > 0) {
    if (com_state.model != model) return RPC_E_CHANGED_MODE;
    ++com_state.count;
    return S_FALSE;
  }
  com_state.model = model;
  com_state.count = 1;
  return S_OK;
}

void CoUninitialize() {
  if (com_state.count > 0) --com_state.count;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (com_state.count == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(context & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  const registered_class* c = find_class(clsid);
  // The lookup comes first so that an injected fault can be chosen by class name.
  if (platform::fault::hit("CoCreateInstance", c ? c->name : "unknown")) return E_FAIL;
  if (!c) return REGDB_E_CLASSNOTREG;
  IUnknown* created = c->create();
  HRESULT hr = created->QueryInterface(riid, object);
  // Drops the factory's reference whatever the query returned; on success the caller holds the one
  // that QueryInterface added.
  created->Release();
  return hr;
}

void* CoTaskMemAlloc(std::size_t size) {
  if (platform::fault::hit("CoTaskMemAlloc")) return nullptr;
  // malloc(0) may return null, which a caller would take for lack of memory.
  return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* memory) { std::free(memory); }

// A BSTR keeps its length in the four bytes before the text.
BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  std::size_t len = std::wcslen(text);
  // With a 4-byte OLECHAR, "ab" takes 4 + 3 * 4 = 16 bytes and its prefix holds 8, as the
  // terminator is not counted. The caller gets a pointer past the prefix, so plain free must not
  // be used on it.
  auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + (len + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  auto bytes = static_cast<std::uint32_t>(len * sizeof(OLECHAR));
  std::memcpy(block, &bytes, sizeof bytes);
  auto* str = reinterpret_cast<BSTR>(block + sizeof(std::uint32_t));
  std::wmemcpy(str, text, len + 1);
  return str;
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

// Reads the prefix instead of searching for a terminator, so the cost does not grow with the text.
UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<char*>(text) - sizeof(std::uint32_t), sizeof bytes);
  return bytes / sizeof(OLECHAR);
}

void VariantInit(VARIANT* value) {
  value->vt = VT_EMPTY;
  value->lVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  // A string is the one content freed here. The reset that follows makes a second clear harmless.
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  VariantInit(value);
  return S_OK;
}

void PropVariantInit(PROPVARIANT* value) {
  value->vt = VT_EMPTY;
  value->pwszVal = nullptr;
}

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (!value) return E_INVALIDARG;
  if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
  PropVariantInit(value);
  return S_OK;
}

HRESULT InitPropVariantFromString(const wchar_t* text, PROPVARIANT* value) {
  // Done before any check, so the value can be cleared even after a failure.
  PropVariantInit(value);
  if (!text) return E_INVALIDARG;
  std::size_t len = std::wcslen(text);
  // The copy must be task memory because PropVariantClear releases it with CoTaskMemFree.
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((len + 1) * sizeof(wchar_t)));
  if (!copy) return E_OUTOFMEMORY;
  std::wmemcpy(copy, text, len + 1);
  value->vt = VT_LPWSTR;
  value->pwszVal = copy;
  return S_OK;
}
