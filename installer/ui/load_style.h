#pragma once
// Style sheets from the resources, with the font family put in and scaled.

#include <QString>

namespace installer::ui {

// The family every widget uses unless a rule names another.
inline constexpr const char* font_family = "Segoe UI";

// The sheet at `path` with "%FONT_FAMILY%" replaced by the quoted font family,
// passed through scale_style; empty when the file cannot be read or is empty.
QString load_style(const QString& path);

// The application style sheet: the common sheet followed by the product's.
QString application_style_sheet();

}  // namespace installer::ui
