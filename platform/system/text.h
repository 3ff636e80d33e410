#pragma once
// Conversions between the text forms at the stand-in's boundary: UTF-8
// (Linux paths, files), wchar_t (the Windows calls) and UTF-16LE (bytes
// that Windows stores, such as registry texts), and the lower-case form of
// narrow texts that the stand-in compares without regard to case.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string to_utf8(std::wstring_view text);
std::wstring from_utf8(std::string_view text);
// UTF-16 code units for wchar_t text (surrogate pairs above U+FFFF), and back.
std::u16string to_utf16(std::wstring_view text);
std::wstring from_utf16(std::u16string_view text);

// Whether the conversions above keep `text` exactly: well-formed UTF-8 (no
// overlong form, surrogate or value above U+10FFFF), and wchar_t text of
// Unicode scalar values only. Other text comes back with U+FFFD in places.
bool is_utf8(std::string_view text);
bool is_unicode(std::wstring_view text);

// Copies `text` into `out`, which holds `capacity` (at least 1) characters: cut
// to capacity - 1 characters and closed by a NUL. Returns the characters copied.
std::size_t copy_cut(std::wstring_view text, wchar_t* out, std::size_t capacity);

// Every byte of `text` through std::tolower.
std::string lower_case(std::string_view text);

}  // namespace platform
