/*
 * Makes the bundle's fonts known to Qt and checks that its images can be read.
 */
#include "installer/ui/application_resources.h"

#include <QFontDatabase>
#include <QtGlobal>

#include "installer/ui/font_substitutes.h"
#include "resources/bundle.h"

namespace installer::ui {

void add_application_fonts() {
  for (const char* font : {":/fonts/SourceSansPro_Regular", ":/fonts/SourceSansPro_Bold", ":/fonts/SFProText_Regular"})
    QFontDatabase::addApplicationFont(QString::fromLatin1(font));
  add_font_substitutes();
}

bool check_image_readers() {
  const QStringList missing = resources::missing_image_readers();
  if (missing.isEmpty()) return true;
  // The missing formats are joined into one warning; the temporary behind qPrintable lives until
  // the end of this statement.
  qWarning("zintrasetup: no Qt image reader for %s (install the Qt image format plugins)",
           qPrintable(missing.join(QStringLiteral(", "))));
  return false;
}

}  // namespace installer::ui
