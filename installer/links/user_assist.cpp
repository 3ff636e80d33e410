/*
 * Deletes the shell's usage records for one file name from the current user's registry.
 * clean_user_assist encodes the name as the shell does, goes through the UserAssist subkeys and
 * lets collect_records gather matches from each "count" key. A second pass reopens the keys by
 * path and deletes the values. The passes are separate because deleting during enumeration would
 * shift the indices and make the loop miss values.
 */
#include "installer/links/user_assist.h"

#include <memory>
#include <vector>

#include "platform/registry/scoped_key.h"

namespace installer::links {
namespace {

const wchar_t user_assist_path[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist\\";
// The room passed to the registry calls includes the terminating zero, so names of up to 519
// characters can be read.
constexpr DWORD name_room = 520;

bool open(HKEY parent, const std::wstring& path, scoped_key& key) {
  return RegOpenKeyExW(parent, path.c_str(), 0, KEY_ALL_ACCESS, key.out()) == ERROR_SUCCESS;
}

// Adds the records of one "count" key whose path part after the last
// backslash equals `transformed`.
void collect_records(HKEY count_key, const std::wstring& count_path, const std::wstring& transformed,
                     std::vector<std::shared_ptr<PairKeyValue>>& found) {
  DWORD values = 0;
  if (RegQueryInfoKeyW(count_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return;
  for (DWORD i = 0; i < values; ++i) {
    wchar_t name[name_room + 1] = {};
    // Set anew on each round, because the call replaces it with the length of the name it read.
    DWORD length = name_room;
    // A value that cannot be read, for instance because its name is too long, is skipped and the
    // rest are still examined.
    if (RegEnumValueW(count_key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    std::wstring value(name, length);
    if (value.empty()) continue;
    std::size_t slash = value.rfind(L'\\');
    if (slash == std::wstring::npos) continue;
    // The backslash is not changed by ROT13, so the stored path can be split without decoding. For
    // "app.exe" the sought text is "ncc.rkr", which matches the value "P:\Gbbyf\ncc.rkr".
    if (value.compare(slash + 1, std::wstring::npos, transformed) != 0) continue;
    found.push_back(std::make_shared<PairKeyValue>(PairKeyValue{count_path, value}));
  }
}

}  // namespace

// The remainder wraps the second half of the alphabet: "z" is 25, 25 + 13 = 38, and 38 % 26 = 12
// gives "m". Applying it twice restores the text.
void rot13(std::wstring& text) {
  for (auto& c : text) {
    if (c >= L'a' && c <= L'z')
      c = static_cast<wchar_t>(L'a' + (c - L'a' + 13) % 26);
    else if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(L'A' + (c - L'A' + 13) % 26);
  }
}

bool clean_user_assist(const std::wstring& name) {
  std::wstring transformed = name;
  rot13(transformed);

  std::vector<std::shared_ptr<PairKeyValue>> found;
  {
    scoped_key root;
    if (!open(HKEY_CURRENT_USER, user_assist_path, root)) return true;
    DWORD subkeys = 0;
    if (RegQueryInfoKeyW(root.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return false;
    for (DWORD i = 0; i < subkeys; ++i) {
      wchar_t sub_name[name_room + 1] = {};
      DWORD length = name_room;
      // Unlike an unreadable value, an unreadable subkey name ends the whole pass; nothing has
      // been deleted by then.
      if (RegEnumKeyExW(root.get(), i, sub_name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
      std::wstring sub_path = std::wstring(user_assist_path) + std::wstring(sub_name, length);
      scoped_key sub, count;
      // A subkey without a "count" key, or one that refuses full access, is left out without
      // failing the pass.
      if (!open(HKEY_CURRENT_USER, sub_path, sub) || !open(sub.get(), L"count", count)) continue;
      collect_records(count.get(), sub_path + L"\\count", transformed, found);
    }
  }

  for (const auto& record : found) {
    scoped_key key;
    // Deletion is best effort: a record that cannot be opened or deleted does not change the
    // result.
    if (open(HKEY_CURRENT_USER, record->key, key)) RegDeleteValueW(key.get(), record->value.c_str());
  }
  return true;
}

}  // namespace installer::links
