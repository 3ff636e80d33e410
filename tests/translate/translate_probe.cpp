// Starts like the installer does (application, then the translator) under the
// locale of its environment and prints what it chose:
//   <language>|<default locale>|<locale tag>|<"Install" translated>|<welcome text translated>

#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>

#include "resources/bundle.h"
#include "translate/translator_base.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!resources::bundle_present()) return 2;
  translate::translator_base* translator = translate::get_translator();
  translator->init();
  QTextStream(stdout) << translator->get_lang() << '|' << QLocale().name() << '|' << translator->get_locale_tag() << '|'
                      << QCoreApplication::translate("installer::ui::start_page", "Install") << '|'
                      << QCoreApplication::translate("product", "Corvane for desktop is") << '\n';
  return 0;
}
