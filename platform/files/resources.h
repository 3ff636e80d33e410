#pragma once
// Module resources. The executable carries a small resource table, compiled
// into its read-only data at build time (zintra_embed_payload in
// resources/payload); the calls find a resource there by type and name,
// compared without case, and hand out its bytes in place. The executable is
// the only module, so the module argument may be null or its handle. Resource
// memory is never released.
//
// Fault names (subject: the resource name): "FindResourceW", "LoadResource",
// "LockResource", "SizeofResource".

#include <cstddef>
#include <string>

#include "platform/system/windows_types.h"

// Null with ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND when
// the table has no such resource.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The resource's memory handle; null for a null resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The address of the resource's first byte; null for a null handle.
void* LockResource(HGLOBAL data);
// The resource's size in bytes; 0 on failure.
DWORD SizeofResource(HMODULE module, HRSRC resource);

namespace platform {

// Tests only: adds a resource to the running module's table (it is found
// before a compiled-in one of the same type and name), or replaces the one
// added earlier. The bytes are copied and kept for the life of the process.
void set_module_resource(const std::wstring& type, const std::wstring& name, const void* data, std::size_t size);

}  // namespace platform
