/*
 * Looks up fixed pin and unpin captions by id; the string form turns the null of a missing id into
 * an empty string.
 */
#include "platform/shell/shell_strings.h"

namespace platform::shell {

const wchar_t* shell32_string(UINT id) {
  switch (id) {
    // In a menu the '&' marks the next letter as the access key.
    case IDS_PIN_TO_START_MENU: return L"Pin to Start Men&u";
    case IDS_UNPIN_FROM_START_MENU: return L"Unpin from Start Men&u";
    case IDS_PIN_TO_TASKBAR: return L"Pin to tas&kbar";
    default: return nullptr;
  }
}

std::wstring shell32_caption(UINT id) {
  const wchar_t* text = shell32_string(id);
  return text ? text : L"";
}

}  // namespace platform::shell
