/*
 * Converts dip sizes and style sheet text to the screen's scale. Widget sizes and sheets share
 * process_coefficient, so they agree with each other.
 */
#include "installer/ui/scale.h"

#include <algorithm>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>

namespace installer::ui {
namespace {

double process_coefficient() {
  // The first call has to come after the QApplication exists: without a screen the value would be
  // 1.0 and stay so for the whole process.
  static const double coefficient = get_scale_coefficient();
  return coefficient;
}

QString scale_part(const QString& part, double coefficient) {
  static const QRegularExpression dip_value(QStringLiteral("[\\-\\d]\\d*dip"));
  const QRegularExpressionMatch match = dip_value.match(part);
  if (match.hasMatch()) {
    const QString number = match.captured(0).chopped(3);
    // The cast cuts toward zero: at 1.25, "10dip" gives 12px and "-3dip" gives -3px.
    const int pixels = static_cast<int>(number.toInt() * coefficient);
    return part.left(match.capturedStart(0)) + QString::number(pixels) + QStringLiteral("px");
  }
  const QString percent = QString::number(static_cast<int>(coefficient * 100));
  for (const QString& marker : {QStringLiteral("_100"), QStringLiteral("/100/")}) {
    const int at = part.indexOf(marker);
    if (at < 0) continue;
    const QString replacement = marker.startsWith('_') ? "_" + percent : "/" + percent + "/";
    return part.left(at) + replacement + part.mid(at + marker.size());
  }
  return part;
}

}  // namespace

double scale_for_dpi(double dpi) {
  // 120 DPI gives 1.25 and 288 DPI is capped at 2, while 168 DPI gives 1.75, which is not in the
  // list and falls back to 1.
  const double ratio = std::min(2.0, dpi / 96.0);
  return (ratio == 1.0 || ratio == 1.25 || ratio == 1.5 || ratio == 2.0) ? ratio : 1.0;
}

double get_scale_coefficient() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? scale_for_dpi(screen->logicalDotsPerInchX()) : 1.0;
}

double scale_value(double dip) { return dip * process_coefficient(); }

int scale_pixels(double dip) { return static_cast<int>(scale_value(dip)); }

QString scale_style(const QString& style) { return scale_style(style, process_coefficient()); }

QString scale_style(const QString& style, double coefficient) {
  // Empty parts are kept so that joining restores every semicolon, including one at the end.
  const QStringList parts = style.split(QLatin1Char(';'), Qt::KeepEmptyParts);
  QStringList scaled;
  scaled.reserve(parts.size());
  for (const QString& part : parts) scaled << scale_part(part, coefficient);
  return scaled.join(QLatin1Char(';'));
}

}  // namespace installer::ui
