#include "platform/system/kernel_object.h"

#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct handle_table {
  std::mutex lock;
  std::unordered_map<HANDLE, std::unique_ptr<kernel_object>> objects;
};

handle_table& table() {
  static auto* t = new handle_table;  // outlives every static destructor that may close a handle
  return *t;
}

}  // namespace

DWORD kernel_object::wait(DWORD) { return WAIT_FAILED; }

HANDLE make_handle(std::unique_ptr<kernel_object> object) {
  HANDLE handle = object.get();
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.objects.emplace(handle, std::move(object));
  return handle;
}

kernel_object* object_of(HANDLE handle) {
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second.get();
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
  std::unique_ptr<platform::kernel_object> object;
  {
    auto& t = platform::table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;  // the object's destructor releases what it holds
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  platform::kernel_object* object = platform::object_of(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->wait(milliseconds);
}
