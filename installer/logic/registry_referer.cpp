/*
 * Takes a referer tag from the installer's own file name and stores it under the product key.
 * referer is written on every call, while referer_first keeps an earlier text if a readable one is
 * there. Without a tag in the name, the product key name serves as the referer.
 */
#include "installer/logic/paths.h"
#include "installer/logic/registry_steps.h"
#include "installer/logic/registry_values.h"
#include "platform/process/module.h"

namespace installer::logic {
namespace {

bool name_character(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

}  // namespace

// For "setup_rfrabc (1).exe" the scan stops at the space, "_rfr" is found at 5, and the text from
// 5 + 4 = 9 on is "abc". "setup_rfr.exe" gives an empty tag, not the fallback.
QString referer_from_base_name(const QString& base_name) {
  // Cut before the first character outside [a-zA-Z0-9_-]: the extension goes,
  // and so does a browser's " (1)" copy number.
  int end = 0;
  while (end < base_name.size() && name_character(base_name[end])) ++end;
  const QString name = base_name.left(end);
  const int tag = name.indexOf("_rfr");
  return tag < 0 ? get_product_key_name() : name.mid(tag + 4);
}

QString referer_from_file_name() {
  constexpr DWORD capacity = 1024;
  wchar_t buffer[capacity] = {};
  // A null module asks for the executable itself; length leaves out the closing NUL.
  const DWORD length = K32GetModuleBaseNameW(GetCurrentProcess(), nullptr, buffer, capacity);
  if (length == 0) return get_product_key_name();
  return referer_from_base_name(QString::fromWCharArray(buffer, static_cast<int>(length)));
}

void write_referer(HKEY product_key) {
  const QString tag = referer_from_file_name();
  set_text_value(product_key, "referer", tag);

  // 1024 characters: 2048 bytes of UTF-16 text.
  wchar_t buffer[1024] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  const bool read = RegQueryValueExW(product_key, L"referer_first", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                     &size) == ERROR_SUCCESS;
  const bool well_formed = read && (type == REG_SZ || type == REG_EXPAND_SZ) && size % sizeof(wchar_t) == 0 &&
                           size >= sizeof(wchar_t) && buffer[size / sizeof(wchar_t) - 1] == L'\0';
  // An existing empty text (2 bytes, just the NUL) is well formed and stays. A missing value,
  // another type or a text too long for the buffer is replaced.
  if (!well_formed) set_text_value(product_key, "referer_first", tag);
}

}  // namespace installer::logic
