/*
 * Finds, removes and marks for rewriting the keys and values of the in-memory hive tree. Lookups
 * scan the vectors in order and compare folded characters, so a returned pointer lasts only until
 * the vector holding it grows or shrinks. Erasing and clearing leave the source range alone: a key
 * that still has one is written back as its old text, so a change has to go through hive::edit()
 * first.
 */
#include "platform/registry/registry_hive.h"

#include <algorithm>

namespace platform::registry {
namespace {

// Maps small letters to capitals, one character for one. 0xF7 (the division sign) and 0x3C2 (final
// sigma) stay as they are, since the places 0x20 below them hold no capitals of theirs.
wchar_t fold(wchar_t c) {
  if (c >= L'a' && c <= L'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;             // Latin-1
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;             // Greek
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                           // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;                           // Cyrillic
  return c;
}

template <class T>
auto find_named(std::vector<T>& items, std::wstring_view name) {
  return std::find_if(items.begin(), items.end(), [&](const T& item) { return names_equal(item.name, name); });
}

void forget_raw(std::vector<raw_member>& raw, std::wstring_view name) {
  raw.erase(std::remove_if(raw.begin(), raw.end(), [&](const raw_member& m) { return names_equal(m.wide_name, name); }),
            raw.end());
}

}  // namespace

bool names_equal(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::wstring folded(std::wstring_view name) {
  std::wstring out(name);
  for (auto& c : out) c = fold(c);
  return out;
}

hive_key* hive_key::find_key(std::wstring_view name) {
  auto it = find_named(keys, name);
  return it == keys.end() ? nullptr : &*it;
}

hive_value* hive_key::find_value(std::wstring_view name) {
  auto it = find_named(values, name);
  return it == values.end() ? nullptr : &*it;
}

hive_key* hive_key::find_path(const std::vector<std::wstring>& path) {
  hive_key* key = this;
  for (const auto& name : path) {
    key = key->find_key(name);
    if (!key) return nullptr;
  }
  return key;
}

bool hive_key::erase_key(std::wstring_view name) {
  auto it = find_named(keys, name);
  if (it == keys.end()) return false;
  keys.erase(it);
  return true;
}

bool hive_key::erase_value(std::wstring_view name) {
  auto it = find_named(values, name);
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

// raw_fields stays: those are other members of this key's own object, neither values nor subkeys.
void hive_key::clear() {
  values.clear();
  keys.clear();
  raw_values.clear();
  raw_keys.clear();
}

void hive_key::forget_raw_value(std::wstring_view name) { forget_raw(raw_values, name); }
void hive_key::forget_raw_key(std::wstring_view name) { forget_raw(raw_keys, name); }

hive_key* hive::edit(const std::vector<std::wstring>& path) {
  hive_key* key = &root;
  // Keys passed before a missing name have lost their source range too; that only costs writing
  // them from the tree.
  key->source_begin = key->source_end = 0;
  for (const auto& name : path) {
    key = key->find_key(name);
    if (!key) return nullptr;
    key->source_begin = key->source_end = 0;
  }
  return key;
}

void add_default_keys(hive& h) {
  static const std::vector<std::vector<std::wstring>> paths = {
      {L"Software", L"Classes"}, {L"Software", L"Microsoft", L"Windows", L"CurrentVersion", L"Run"}};
  for (const auto& path : paths) {
    hive_key* key = &h.root;
    for (std::size_t i = 0; i < path.size(); ++i) {
      hive_key* next = key->find_key(path[i]);
      if (!next) {
        // The first i names exist, so edit() cannot return null here. With only Software present,
        // i is 1 for Classes and edit() gets {Software}. Dropping raw entries of the name keeps it
        // from being written twice.
        key = h.edit(std::vector<std::wstring>(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i)));
        key->forget_raw_key(path[i]);
        next = &key->keys.emplace_back(path[i]);
      }
      key = next;
    }
  }
}

hive default_hive() {
  hive h;
  add_default_keys(h);
  return h;
}

}  // namespace platform::registry
