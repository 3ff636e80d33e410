#pragma once
// The string table of the stand-in's shell32.dll: the captions of the shell's
// pin and unpin verbs, read with LoadStringW (platform/process/module_table.h).

#include <string>

#include "platform/system/windows_types.h"

constexpr UINT IDS_PIN_TO_START_MENU = 5381;
constexpr UINT IDS_UNPIN_FROM_START_MENU = 5382;
constexpr UINT IDS_PIN_TO_TASKBAR = 5386;

namespace platform::shell {

// The text of string `id` of shell32.dll, or null when the table has none.
const wchar_t* shell32_string(UINT id);
// The same, as the verbs use it (empty when missing).
std::wstring shell32_caption(UINT id);

}  // namespace platform::shell
