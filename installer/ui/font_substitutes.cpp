#include "installer/ui/font_substitutes.h"

#include <QFont>
#include <QStringList>

namespace installer::ui {

void add_font_substitutes() {
  const QString chinese = QString::fromLatin1(chinese_fallback_family);
  const struct {
    const char* family;
    QStringList substitutes;
  } table[] = {
      {"Segoe UI", {"Open Sans", chinese}},
      {"SF Pro Display", {"Inter", chinese}},
      {"SF Pro Text", {"Inter", chinese}},
      {"Source Sans Pro", {chinese}},
  };
  for (const auto& entry : table) QFont::insertSubstitutions(QString::fromLatin1(entry.family), entry.substitutes);
}

}  // namespace installer::ui
