/*
 * Finds resources by type and name in a table built from the executable's own entries and from
 * those added at run time. HRSRC and HGLOBAL are both the address of a resource record:
 * FindResourceW looks it up, LoadResource passes it on, and LockResource and SizeofResource read
 * the bytes' address and size from it. The lock covers looking up and adding; the other calls read
 * the record without it.
 */
#include "platform/files/resources.h"

#include <cwctype>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/system/fault_injection.h"
#include "platform/system/text.h"

// The table that zintra_embed_payload assembles into an executable: entries of
// type, name, first and end byte, closed by an entry with a null type. An
// executable without one has no resources.
struct zintra_resource_entry {
  const char* type;
  const char* name;
  const unsigned char* begin;
  // One past the last byte, so end - begin is the size.
  const unsigned char* end;
};
// Being weak, the symbol has a null address when no table is linked in, and the loop in find then
// ends at once.
extern "C" const zintra_resource_entry zintra_resource_table[] __attribute__((weak));

namespace {

// One resource as the calls hand it out; HRSRC and HGLOBAL point at one.
struct resource {
  std::wstring type;
  std::wstring name;
  const unsigned char* data;
  std::size_t size;
};

struct table {
  std::mutex lock;
  // A deque keeps its elements in place when one is added at the end, so the record addresses
  // given out as handles stay valid. A vector could move them.
  std::deque<resource> compiled;
  std::deque<std::vector<unsigned char>> added_bytes;
  std::deque<resource> added;
  bool loaded = false;
};

table& resources() {
  static table t;
  return t;
}

bool same_text(const std::wstring& a, LPCWSTR b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  // Both texts must end together, so "PAY" does not match "PAYLOAD".
  return i == a.size() && b[i] == 0;
}

// The caller must hold t.lock, since the first call fills the compiled list. type_found tells a
// missing name from a missing type, which FindResourceW reports with different errors.
const resource* find(table& t, LPCWSTR name, LPCWSTR type, bool& type_found) {
  if (!t.loaded) {
    t.loaded = true;
    for (const zintra_resource_entry* e = zintra_resource_table; e && e->type; ++e)
      t.compiled.push_back({platform::from_utf8(e->type), platform::from_utf8(e->name), e->begin,
                            static_cast<std::size_t>(e->end - e->begin)});
  }
  type_found = false;
  // The added list is searched first, so an added resource hides a compiled one of the same type
  // and name.
  for (const auto* list : {&t.added, &t.compiled}) {
    for (const resource& r : *list) {
      if (!same_text(r.type, type)) continue;
      type_found = true;
      if (same_text(r.name, name)) return &r;
    }
  }
  return nullptr;
}

std::wstring subject_of(const void* r) { return r ? static_cast<const resource*>(r)->name : std::wstring(); }

}  // namespace

HRSRC FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
  if (!name || !type || platform::fault::hit("FindResourceW", std::wstring_view(name))) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  table& t = resources();
  std::lock_guard<std::mutex> guard(t.lock);
  bool type_found = false;
  const resource* r = find(t, name, type, type_found);
  if (!r) SetLastError(type_found ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return const_cast<resource*>(r);
}

HGLOBAL LoadResource(HMODULE, HRSRC res) {
  if (!res || platform::fault::hit("LoadResource", subject_of(res))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return res;
}

void* LockResource(HGLOBAL data) {
  // Unlike the calls around it, this one sets no last error.
  if (!data || platform::fault::hit("LockResource", subject_of(data))) return nullptr;
  return const_cast<unsigned char*>(static_cast<const resource*>(data)->data);
}

DWORD SizeofResource(HMODULE, HRSRC res) {
  if (!res || platform::fault::hit("SizeofResource", subject_of(res))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(static_cast<const resource*>(res)->size);
}

namespace platform {

void set_module_resource(const std::wstring& type, const std::wstring& name, const void* data, std::size_t size) {
  table& t = resources();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto* first = static_cast<const unsigned char*>(data);
  t.added_bytes.emplace_back(first, first + size);
  // The extra byte is not counted in the size: 3 bytes are stored as 4, and SizeofResource still
  // gives 3.
  t.added_bytes.back().push_back(0);  // a non-null address even for no bytes
  const unsigned char* bytes = t.added_bytes.back().data();
  for (resource& r : t.added) {
    if (same_text(r.type, type.c_str()) && same_text(r.name, name.c_str())) {
      // The record is changed in place, so a handle found earlier now leads to the new bytes. The
      // old bytes stay in added_bytes, and addresses already handed out remain valid.
      r.data = bytes;
      r.size = size;
      return;
    }
  }
  t.added.push_back({type, name, bytes, size});
}

}  // namespace platform
