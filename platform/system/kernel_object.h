#pragma once
// Kernel objects behind HANDLE values. Every stand-in object that Windows
// hands out as a HANDLE (semaphores, processes, ...) derives from
// kernel_object; CloseHandle and WaitForSingleObject work on any of them.

#include <memory>

#include "platform/system/windows_types.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

namespace platform {

class kernel_object {
 public:
  virtual ~kernel_object() = default;
  // WaitForSingleObject on this object: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
  virtual DWORD wait(DWORD milliseconds);
};

// Registers an object and returns its handle (never null, never INVALID_HANDLE_VALUE).
HANDLE make_handle(std::unique_ptr<kernel_object> object);
// The object behind a live handle, or null; the object stays owned by the table.
// The pointer is valid until the handle is closed.
kernel_object* object_of(HANDLE handle);
template <class T>
T* object_as(HANDLE handle) {
  return dynamic_cast<T*>(object_of(handle));
}

}  // namespace platform

// Closes a handle of any stand-in object; FALSE with ERROR_INVALID_HANDLE for
// a handle that is not open.
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
