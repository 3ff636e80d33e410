/*
 * Converts value data in both directions by way of whole UTF-16 units; data of other types passes
 * through unchanged, and one leftover byte at most is carried across.
 */
#include "platform/registry/registry_text.h"

#include <cstring>

#include "platform/system/text.h"

namespace platform::registry {

bool is_text_type(DWORD type) { return type == 1 || type == 2 || type == 7; }  // SZ, EXPAND_SZ, MULTI_SZ

std::string to_caller_bytes(DWORD type, const std::string& stored) {
  if (!is_text_type(type)) return stored;
  std::u16string units(stored.size() / 2, u'\0');
  // The low byte comes first. Without the unsigned casts, a signed char such as 0xE9 would extend
  // its sign into the high byte.
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(stored[2 * i]) |
                                     static_cast<unsigned char>(stored[2 * i + 1]) << 8);
  std::wstring text = from_utf16(units);
  std::string bytes(text.size() * sizeof(wchar_t), '\0');
  if (!text.empty()) std::memcpy(&bytes[0], text.data(), bytes.size());
  if (stored.size() % 2) bytes += stored.back();  // an odd byte count stays odd
  return bytes;
}

std::string from_caller_bytes(DWORD type, const BYTE* data, DWORD size) {
  if (!data || size == 0) return {};
  if (!is_text_type(type)) return std::string(reinterpret_cast<const char*>(data), size);
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(&text[0], data, text.size() * sizeof(wchar_t));
  std::u16string units = to_utf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2 + 1);
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  // However many bytes are left over, just the first is kept: with a 4-byte wchar_t, 7 bytes
  // starting with "A" are stored as 2 + 1 = 3.
  if (size % sizeof(wchar_t)) bytes += static_cast<char>(data[text.size() * sizeof(wchar_t)]);
  return bytes;
}

}  // namespace platform::registry
