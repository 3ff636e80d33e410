/*
 * Reduces the system locale to a supported language code and installs the matching locale and
 * catalogue. init, get_locale and the date patterns all go through the virtual get_lang, so an
 * override steers them together.
 */
#include "translate/translator_base.h"

#include <QCoreApplication>
#include <QTranslator>

namespace translate {

translator_base::~translator_base() = default;

void translator_base::init() { install_translator(get_lang()); }

QString translator_base::get_lang() const {
  QString code = system_language_code();
  if (code.isEmpty()) code = QStringLiteral("en");
  return choose_language(code);
}

QLocale translator_base::get_locale() const { return QLocale(get_lang()); }

QString translator_base::get_locale_tag() const {
  // For "de" the locale name is "de_DE", which becomes "de-de".
  return get_locale().name().replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

translator_base* get_translator() {
  static translator_base instance;
  return &instance;
}

const QStringList& supported_languages() {
  static const QStringList codes = {"ru", "en", "uk", "de", "pt", "cs", "fr", "zh", "tr", "vi", "es"};
  return codes;
}

QString choose_language(const QString& code) {
  return supported_languages().contains(code, Qt::CaseSensitive) ? code : QStringLiteral("en");
}

QString system_language_code() { return QLocale::system().name().left(2); }

bool install_translator(const QString& code) {
  QLocale::setDefault(QLocale(code));
  // Qt keeps only a pointer to an installed translator, so the object must outlive this call; a
  // later call loads its catalogue into the same object.
  static QTranslator translator;
  translator.load(code, QStringLiteral(":/translations"));  // a missing catalogue leaves the English texts
  return QCoreApplication::installTranslator(&translator);
}

}  // namespace translate
