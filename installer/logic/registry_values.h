#pragma once
// Small helpers over the registry calls for the registry steps: an owner that
// closes a key, and writers of text and DWORD values.

#include <QString>

#include "platform/registry.h"

namespace installer::logic {

// Owner of one open registry key: closes it when it goes out of scope.
class registry_key {
 public:
  registry_key() = default;
  registry_key(const registry_key&) = delete;
  registry_key& operator=(const registry_key&) = delete;
  ~registry_key() {
    if (key_) RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Opens `path` below `parent`; false when that fails.
bool open_key(HKEY parent, const QString& path, REGSAM access, registry_key& key);
// Creates (or opens) `path` below `parent`: non-volatile, no class, default security.
bool create_key(HKEY parent, const QString& path, REGSAM access, registry_key& key);
// Sets a REG_SZ value to `text` with its terminating zero (`name` empty: the default value).
bool set_text_value(HKEY key, const QString& name, const QString& text);
bool set_dword_value(HKEY key, const QString& name, DWORD value);

// The Windows form of an install path: every '/' turned into '\'.
QString windows_form(QString path);

}  // namespace installer::logic
