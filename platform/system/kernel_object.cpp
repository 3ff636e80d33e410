#include "platform/system/kernel_object.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// The open handles, spread over shards by handle value so that threads
// opening and closing files at once rarely wait for each other. Each shard's
// lock guards its map only.
struct handle_shard {
  std::mutex lock;
  std::unordered_map<HANDLE, std::unique_ptr<kernel_object>> objects;
};

struct handle_table {
  std::array<handle_shard, 64> shards;
  handle_shard& of(HANDLE handle) {
    // Every bit counts: the threads' heaps differ in their high bits only.
    const std::uint64_t mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)) *
                                0x9E3779B97F4A7C15ull;
    return shards[(mixed >> 58) % shards.size()];
  }
};

handle_shard& table(HANDLE handle) {
  static auto* t = new handle_table;  // outlives every static destructor that may close a handle
  return t->of(handle);
}

}  // namespace

DWORD kernel_object::wait(DWORD) { return WAIT_FAILED; }

HANDLE make_handle(std::unique_ptr<kernel_object> object) {
  HANDLE handle = object.get();
  auto& t = table(handle);
  std::lock_guard<std::mutex> g(t.lock);
  t.objects.emplace(handle, std::move(object));
  return handle;
}

kernel_object* object_of(HANDLE handle) {
  auto& t = table(handle);
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second.get();
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
  std::unique_ptr<platform::kernel_object> object;
  {
    auto& t = platform::table(handle);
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
