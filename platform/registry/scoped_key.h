#pragma once
// Owner of one open registry key: closes it when it goes out of scope.

#include "platform/registry/registry.h"

class scoped_key {
 public:
  scoped_key() = default;
  scoped_key(const scoped_key&) = delete;
  scoped_key& operator=(const scoped_key&) = delete;
  ~scoped_key() {
    if (key_) RegCloseKey(key_);
  }

  // Where an opening call stores the key.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};
