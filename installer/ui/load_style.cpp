/*
 * Reads style sheets and prepares their text for Qt. An unreadable sheet simply adds nothing to
 * the joined text. The product's sheet comes last, so its rules win over equally specific common
 * ones.
 */
#include "installer/ui/load_style.h"

#include <QFile>

#include "installer/ui/scale.h"

namespace installer::ui {

QString load_style(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QString text = QString::fromUtf8(file.readAll());
  if (text.isEmpty()) return QString();
  text.replace(QStringLiteral("%FONT_FAMILY%"), QStringLiteral("\"%1\"").arg(QLatin1String(font_family)));
  return scale_style(text);
}

QString application_style_sheet() {
  return load_style(QStringLiteral(":/styles/styles.qss")) + load_style(QStringLiteral(":/product/styles.qss"));
}

}  // namespace installer::ui
