#include "platform/registry/registry_hive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "platform/files/file_lock.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace platform::registry {
namespace {

wchar_t fold(wchar_t c) {
  if (c >= L'a' && c <= L'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;             // Latin-1
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;             // Greek
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                           // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;                           // Cyrillic
  return c;
}

struct type_name {
  DWORD type;
  const char* name;
};
constexpr type_name type_names[] = {
    {0, "REG_NONE"},   {1, "REG_SZ"},        {2, "REG_EXPAND_SZ"}, {3, "REG_BINARY"},
    {4, "REG_DWORD"},  {7, "REG_MULTI_SZ"},  {11, "REG_QWORD"},
};

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool from_hex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  bytes.clear();
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

using writer_t = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void write_values(writer_t& w, const std::vector<hive_value>& values) {
  w.Key("values");
  w.StartObject();
  for (const auto& v : values) {
    std::string name = to_utf8(v.name);
    w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
    w.StartObject();
    w.Key("type");
    auto known = std::find_if(std::begin(type_names), std::end(type_names),
                              [&](const type_name& t) { return t.type == v.type; });
    if (known != std::end(type_names))
      w.String(known->name);
    else
      w.Uint(v.type);
    w.Key("data");
    std::string hex = to_hex(v.data);
    w.String(hex.c_str(), static_cast<rapidjson::SizeType>(hex.size()));
    w.EndObject();
  }
  w.EndObject();
}

// A key is {"values": {...}, "keys": {...}}; the root leaves out "values"
// while HKEY_CURRENT_USER itself holds none.
void write_key(writer_t& w, const hive_key& key, bool root) {
  w.StartObject();
  if (!root || !key.values.empty()) write_values(w, key.values);
  w.Key("keys");
  w.StartObject();
  for (const auto& k : key.keys) {
    std::string name = to_utf8(k.name);
    w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
    write_key(w, k, false);
  }
  w.EndObject();
  w.EndObject();
}

bool read_type(const rapidjson::Value& t, DWORD& type) {
  if (t.IsUint()) {
    type = t.GetUint();
    return true;
  }
  if (!t.IsString()) return false;
  for (const auto& known : type_names) {
    if (t.GetString() == std::string_view(known.name)) {
      type = known.type;
      return true;
    }
  }
  return false;
}

void read_key(const rapidjson::Value& object, hive_key& key, int depth) {
  if (!object.IsObject() || depth > 512) return;
  if (auto values = object.FindMember("values"); values != object.MemberEnd() && values->value.IsObject()) {
    for (const auto& m : values->value.GetObject()) {
      if (!m.value.IsObject()) continue;
      auto t = m.value.FindMember("type");
      auto d = m.value.FindMember("data");
      hive_value v;
      v.name = from_utf8(std::string_view(m.name.GetString(), m.name.GetStringLength()));
      if (t == m.value.MemberEnd() || !read_type(t->value, v.type)) continue;
      if (d == m.value.MemberEnd() || !d->value.IsString() ||
          !from_hex(std::string_view(d->value.GetString(), d->value.GetStringLength()), v.data))
        continue;
      if (key.find_value(v.name)) continue;
      key.values.push_back(std::move(v));
    }
  }
  if (auto keys = object.FindMember("keys"); keys != object.MemberEnd() && keys->value.IsObject()) {
    for (const auto& m : keys->value.GetObject()) {
      std::wstring name = from_utf8(std::string_view(m.name.GetString(), m.name.GetStringLength()));
      if (name.empty() || name.find(L'\\') != std::wstring::npos || key.find_key(name)) continue;
      hive_key sub;
      sub.name = std::move(name);
      read_key(m.value, sub, depth + 1);
      key.keys.push_back(std::move(sub));
    }
  }
}

std::string read_whole(const std::string& path, bool& present) {
  present = false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  present = true;
  std::string text;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces the hive file whole: a reader or a crash sees the old or the new hive.
bool save(const std::string& path, const hive_key& root) {
  std::string text = to_json(root);
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, text) && ::fdatasync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// What every user's HKEY_CURRENT_USER holds before any program writes to it:
// the keys that programs open without creating them.
hive_key default_hive() {
  hive_key root;
  root.keys.push_back(hive_key{L"Software", {}, {}});
  hive_key& software = root.keys.back();
  software.keys.push_back(hive_key{L"Classes", {}, {}});
  software.keys.push_back(hive_key{L"Microsoft", {}, {}});
  hive_key* key = &software.keys.back();
  for (const wchar_t* name : {L"Windows", L"CurrentVersion", L"Run"}) {
    key->keys.push_back(hive_key{name, {}, {}});
    key = &key->keys.back();
  }
  return root;
}

}  // namespace

bool names_equal(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

hive_key* hive_key::find_key(std::wstring_view name) {
  for (auto& k : keys)
    if (names_equal(k.name, name)) return &k;
  return nullptr;
}

hive_value* hive_key::find_value(std::wstring_view name) {
  for (auto& v : values)
    if (names_equal(v.name, name)) return &v;
  return nullptr;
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
  auto it = std::find_if(keys.begin(), keys.end(), [&](const hive_key& k) { return names_equal(k.name, name); });
  if (it == keys.end()) return false;
  keys.erase(it);
  return true;
}

bool hive_key::erase_value(std::wstring_view name) {
  auto it =
      std::find_if(values.begin(), values.end(), [&](const hive_value& v) { return names_equal(v.name, name); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

std::string to_json(const hive_key& root) {
  rapidjson::StringBuffer buffer;
  writer_t w(buffer);
  w.SetIndent(' ', 2);
  write_key(w, root, true);
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool from_json(std::string_view text, hive_key& root) {
  root = hive_key{};
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseStopWhenDoneFlag>(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return false;
  read_key(doc, root, 0);
  return true;
}

std::string hive_path() { return profile_path("registry/HKCU.json"); }

hive_key load() {
  bool present = false;
  std::string text = read_whole(hive_path(), present);
  if (!present) return default_hive();
  hive_key root;
  from_json(text, root);
  return root;
}

LONG modify(const std::function<LONG(hive_key& root, bool& changed)>& change) {
  std::string folder = profile_folder("registry");
  file_lock lock(folder + "/HKCU.lock");
  if (!lock.locked()) return ERROR_WRITE_FAULT;
  std::string path = hive_path();
  bool present = false;
  std::string text = read_whole(path, present);
  hive_key root = present ? hive_key{} : default_hive();
  if (present && !from_json(text, root)) {
    // Keep a hive that does not parse for a person to look at before it is replaced.
    std::rename(path.c_str(), (path + ".broken").c_str());
  }
  bool changed = false;
  LONG result = change(root, changed);
  if (result == ERROR_SUCCESS && changed && !save(path, root)) return ERROR_WRITE_FAULT;
  return result;
}

}  // namespace platform::registry
