#pragma once
// The free families that draw the window's fonts here. "Segoe UI" and the SF
// Pro families have no free files: Open Sans (a humanist sans like Segoe UI)
// and Inter (a grotesque drawn after SF, bundled) stand for them. Noto Sans
// CJK SC draws the Chinese that these and Source Sans Pro lack; it is Source
// Han Sans, made to sit with Source Sans Pro.

namespace installer::ui {

inline constexpr const char* chinese_fallback_family = "Noto Sans CJK SC";

// Registers the families above as Qt's substitutes of the window's families,
// in the order they are tried, the Chinese fallback last.
void add_font_substitutes();

}  // namespace installer::ui
