#pragma once
// Owner of one Windows handle: closes it when it goes out of scope. Null is
// its only empty value; a caller stores a handle only after testing it
// against INVALID_HANDLE_VALUE.

#include "platform/system/kernel_object.h"

class scoped_handle {
 public:
  scoped_handle() = default;
  explicit scoped_handle(HANDLE handle) : handle_(handle) {}
  scoped_handle(const scoped_handle&) = delete;
  scoped_handle& operator=(const scoped_handle&) = delete;
  scoped_handle(scoped_handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  scoped_handle& operator=(scoped_handle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  ~scoped_handle() { close(); }

  void close() {
    if (handle_) ::CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset(HANDLE handle) {
    close();
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};
