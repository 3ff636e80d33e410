#pragma once
// Value data between the caller's form and the hive's: texts are wchar_t at
// the calls and UTF-16LE in the hive (see platform/registry/registry.h for the size
// rules); every other type is the same bytes on both sides.

#include <string>

#include "platform/system/windows_types.h"

namespace platform::registry {

bool is_text_type(DWORD type);
// The bytes a caller receives for stored data.
std::string to_caller_bytes(DWORD type, const std::string& stored);
// The bytes the hive stores for a caller's data.
std::string from_caller_bytes(DWORD type, const BYTE* data, DWORD size);

}  // namespace platform::registry
