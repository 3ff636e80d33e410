#pragma once
// Screen scaling: every size of the front end is given in dip (pixels of a
// 96 DPI screen) and multiplied by one process-wide coefficient, 1, 1.25, 1.5
// or 2, fixed at first use. Style sheets carry "dip" units and "_100" image
// names, which scale_style rewrites for the coefficient.

#include <QString>

namespace installer::ui {

// The coefficient for the primary screen's horizontal logical DPI; 1.0 without a screen.
double get_scale_coefficient();
// The coefficient for a logical DPI: min(2, dpi / 96) when that is 1, 1.25, 1.5 or 2, else 1.
double scale_for_dpi(double dpi);

// `dip` times the process's coefficient.
double scale_value(double dip);
// The same truncated to whole pixels, as widget sizes take it.
int scale_pixels(double dip);

// The style sheet text rewritten for the process's coefficient.
QString scale_style(const QString& style);
// The same for a given coefficient. Each ';'-separated part is rewritten by the
// first rule that applies: its first "<number>dip" becomes pixels (the rest of
// the part is dropped), else its first "_100" becomes "_125" etc., else its
// first "/100/" becomes "/125/" etc.
QString scale_style(const QString& style, double coefficient);

}  // namespace installer::ui
