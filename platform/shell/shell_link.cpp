#include "platform/shell/shell_link.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <map>
#include <optional>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "platform/system/fault_injection.h"
#include "platform/system/own_file_read.h"
#include "platform/system/profile.h"
#include "platform/system/replace_file.h"
#include "platform/system/text.h"

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPropertyStore = {0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};

namespace {

constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT STG_E_PATHNOTFOUND = static_cast<HRESULT>(0x80030003u);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);

// The name serves as both map key and JSON member name, so changing one would lose the property in
// files already saved. Null marks a key that is not supported.
const char* property_name(REFPROPERTYKEY key) {
  if (IsEqualPropertyKey(key, PKEY_Title)) return "System.Title";
  if (IsEqualPropertyKey(key, PKEY_AppUserModel_ID)) return "System.AppUserModel.ID";
  if (IsEqualPropertyKey(key, PKEY_AppUserModel_IsDestListSeparator)) return "System.AppUserModel.IsDestListSeparator";
  return nullptr;
}

// is_bool tells which of the other two members counts.
struct property {
  bool is_bool = false;
  bool flag = false;
  std::wstring text;
};

// The optionals keep "not set" apart from "set to an empty text": the first is left out of the
// file, the second is written as "".
struct link_data {
  std::optional<std::wstring> target, arguments, description, icon_location;
  std::optional<int> icon_index;
  std::map<std::string, property> properties;
};

// A field that is not set reads as an empty text. The size is checked before the cast, which would
// turn a negative one into a huge count.
HRESULT copy_out(const std::optional<std::wstring>& value, LPWSTR out, int max_chars) {
  if (!out || max_chars <= 0) return E_INVALIDARG;
  platform::copy_cut(value.value_or(L""), out, static_cast<std::size_t>(max_chars));
  return S_OK;
}

std::string to_json(const link_data& d) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
  auto text = [&](const char* name, const std::optional<std::wstring>& v) {
    if (!v) return;
    w.Key(name);
    std::string utf8 = platform::to_utf8(*v);
    w.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
  };
  w.StartObject();
  text("target", d.target);
  text("arguments", d.arguments);
  text("description", d.description);
  text("icon_location", d.icon_location);
  if (d.icon_index) {
    w.Key("icon_index");
    w.Int(*d.icon_index);
  }
  // The map is ordered by name, so equal data gives the same text each time.
  if (!d.properties.empty()) {
    w.Key("properties");
    w.StartObject();
    for (const auto& [name, p] : d.properties) {
      w.Key(name.c_str());
      // The JSON type carries the property's type; from_json restores is_bool from it.
      if (p.is_bool) {
        w.Bool(p.flag);
      } else {
        std::string utf8 = platform::to_utf8(p.text);
        w.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
      }
    }
    w.EndObject();
  }
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool from_json(const std::string& json, link_data& d) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return false;
  auto text = [&](const char* name, std::optional<std::wstring>& v) {
    auto it = doc.FindMember(name);
    if (it != doc.MemberEnd() && it->value.IsString())
      v = platform::from_utf8(std::string_view(it->value.GetString(), it->value.GetStringLength()));
  };
  text("target", d.target);
  text("arguments", d.arguments);
  text("description", d.description);
  text("icon_location", d.icon_location);
  if (auto it = doc.FindMember("icon_index"); it != doc.MemberEnd() && it->value.IsInt())
    d.icon_index = it->value.GetInt();
  if (auto it = doc.FindMember("properties"); it != doc.MemberEnd() && it->value.IsObject()) {
    for (auto& m : it->value.GetObject()) {
      property p;
      if (m.value.IsBool()) {
        p.is_bool = true;
        p.flag = m.value.GetBool();
      } else if (m.value.IsString()) {
        p.text = platform::from_utf8(std::string_view(m.value.GetString(), m.value.GetStringLength()));
      } else {
        continue;
      }
      d.properties[m.name.GetString()] = p;
    }
  }
  return true;
}

class shell_link final : public IShellLinkW, public IPersistFile, public IPropertyStore {
 public:
  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Each interface has its own address inside the object, so the cast must precede the
    // conversion to void*. IUnknown goes through IShellLinkW each time, because callers compare
    // that pointer to tell whether two interfaces belong to the same object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellLinkW))
      *object = static_cast<IShellLinkW*>(this);
    else if (IsEqualIID(riid, IID_IPersistFile))
      *object = static_cast<IPersistFile*>(this);
    else if (IsEqualIID(riid, IID_IPropertyStore))
      *object = static_cast<IPropertyStore*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.add_ref(); }
  ULONG Release() override {
    ULONG left;
    if (refs_.release(left)) delete this;
    return left;
  }

  // IShellLinkW
  HRESULT GetPath(LPWSTR file, int max_chars, void*, DWORD) override {
    if (platform::fault::hit("IShellLinkW::GetPath", data_.target.value_or(L""))) return E_FAIL;
    if (!file || max_chars <= 0) return E_INVALIDARG;
    HRESULT hr = copy_out(data_.target, file, max_chars);
    // A target that was not set gives S_FALSE and an empty buffer; one set to "" gives S_OK.
    return SUCCEEDED(hr) && !data_.target ? S_FALSE : hr;
  }
  HRESULT SetPath(LPCWSTR file) override { return set(data_.target, file); }
  HRESULT GetArguments(LPWSTR args, int max_chars) override { return copy_out(data_.arguments, args, max_chars); }
  HRESULT SetArguments(LPCWSTR args) override { return set(data_.arguments, args); }
  HRESULT GetDescription(LPWSTR text, int max_chars) override {
    return copy_out(data_.description, text, max_chars);
  }
  HRESULT SetDescription(LPCWSTR text) override { return set(data_.description, text); }
  HRESULT GetIconLocation(LPWSTR path, int max_chars, int* index) override {
    if (!index) return E_POINTER;
    *index = data_.icon_index.value_or(0);
    return copy_out(data_.icon_location, path, max_chars);
  }
  HRESULT SetIconLocation(LPCWSTR path, int index) override {
    HRESULT hr = set(data_.icon_location, path);
    // The index changes only when the path was accepted, so the two stay a pair.
    if (SUCCEEDED(hr)) data_.icon_index = index;
    return hr;
  }

  // IPersistFile
  HRESULT Load(LPCOLESTR file, DWORD) override {
    if (!file) return E_INVALIDARG;
    if (platform::fault::hit("IPersistFile::Load", std::wstring_view(file))) return E_FAIL;
    const std::optional<std::string> path = platform::from_windows_path(file);
    if (!path) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    std::string content;
    switch (platform::read_own_file(*path, platform::link_file_limit, content)) {
      case platform::own_file_read::ok: break;
      case platform::own_file_read::absent:
      case platform::own_file_read::unreadable: return STG_E_FILENOTFOUND;
      case platform::own_file_read::not_regular:
      case platform::own_file_read::too_large: return STG_E_INVALIDHEADER;
    }
    link_data loaded;
    if (!from_json(content, loaded)) return STG_E_INVALIDHEADER;
    data_ = std::move(loaded);
    pending_ = data_.properties;
    current_file_ = file;
    return S_OK;
  }
  HRESULT Save(LPCOLESTR file, BOOL remember) override {
    std::wstring path = file ? std::wstring(file) : current_file_;
    if (path.empty()) return E_INVALIDARG;
    if (platform::fault::hit("IPersistFile::Save", path)) return E_FAIL;
    const std::optional<std::string> linux_path = platform::from_windows_path(path);
    if (!linux_path) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    if (!platform::replace_file(*linux_path, ".saving.", to_json(data_), false))
      return errno == ENOENT || errno == ENOTDIR ? STG_E_PATHNOTFOUND : STG_E_WRITEFAULT;
    if (file && remember) current_file_ = path;
    return S_OK;
  }
  HRESULT GetCurFile(LPWSTR* file) override {
    if (!file) return E_POINTER;
    *file = nullptr;
    if (current_file_.empty()) return S_FALSE;
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((current_file_.size() + 1) * sizeof(wchar_t)));
    if (!copy) return E_OUTOFMEMORY;
    std::wmemcpy(copy, current_file_.c_str(), current_file_.size() + 1);
    *file = copy;
    return S_OK;
  }

  // IPropertyStore
  HRESULT GetCount(DWORD* count) override {
    // Counts the working map, including changes not yet committed.
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(pending_.size());
    return S_OK;
  }
  HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    PropVariantInit(value);
    const char* name = property_name(key);
    // An unsupported key and an absent property both end at end(), and so succeed with an empty
    // value.
    auto it = name ? pending_.find(name) : pending_.end();
    if (it == pending_.end()) return S_OK;  // VT_EMPTY
    if (it->second.is_bool) {
      value->vt = VT_BOOL;
      value->boolVal = it->second.flag ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    // The text is a copy that the caller frees with PropVariantClear.
    return InitPropVariantFromString(it->second.text.c_str(), value);
  }
  HRESULT SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override {
    const char* name = property_name(key);
    if (!name) return E_INVALIDARG;
    if (platform::fault::hit("IPropertyStore::SetValue", name)) return E_FAIL;
    property p;
    if (value.vt == VT_BOOL) {
      p.is_bool = true;
      // Any nonzero value counts as true, so 1 is read back as VARIANT_TRUE, which is -1.
      p.flag = value.boolVal != VARIANT_FALSE;
    } else if (value.vt == VT_LPWSTR && value.pwszVal) {
      p.text = value.pwszVal;
    } else {
      // VT_EMPTY lands here too, so a property cannot be removed by setting an empty value.
      return E_INVALIDARG;
    }
    pending_[name] = std::move(p);
    return S_OK;
  }
  HRESULT Commit() override {
    if (platform::fault::hit("IPropertyStore::Commit")) return E_FAIL;
    // Copied, not moved, because pending_ remains the view that GetValue and GetCount read.
    // Nothing reaches the disk until Save.
    data_.properties = pending_;
    return S_OK;
  }

 private:
  // Private, so outside code cannot delete the object or place it on the stack; it ends through
  // Release.
  ~shell_link() override = default;

  // The link file holds UTF-8: a text that has none, such as a lone
  // surrogate, would come back as another path.
  HRESULT set(std::optional<std::wstring>& field, LPCWSTR value) {
    if (!value) return E_INVALIDARG;
    if (!platform::is_unicode(value)) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    field = value;
    return S_OK;
  }

  platform::ref_counted refs_;
  link_data data_;
  // The properties as the property store shows them; they match data_.properties after Load and
  // Commit.
  std::map<std::string, property> pending_;
  // The file named by the last Load or remembered Save, in the form the caller gave; empty until
  // then.
  std::wstring current_file_;
};

}  // namespace

namespace platform::shell {

// The caller receives the initial reference and must release it.
IShellLinkW* new_shell_link() { return new shell_link; }

}  // namespace platform::shell

namespace {
const platform::class_registration shell_link_class(CLSID_ShellLink, "ShellLink",
                                                    []() -> IUnknown* { return platform::shell::new_shell_link(); });
}  // namespace
