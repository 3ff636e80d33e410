#pragma once
// The installer's translator: picks the interface language from the system
// locale once per run, makes it the default locale and installs its catalogue
// from ":/translations". One instance (get_translator); GUI thread only.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace translate {

class translator_base {
 public:
  virtual ~translator_base();
  // Installs the catalogue of get_lang's language.
  virtual void init();
  // The two-letter code of the interface language: the system's language when
  // supported, else "en".
  virtual QString get_lang() const;

  QLocale get_locale() const;
  // The locale's name in lower case with '-' ("ru-ru").
  QString get_locale_tag() const;

  // Date texts (context "date"); the installer itself shows none of them.
  QString format_date(const QDate& date, bool without_year) const;
  QString short_date_format() const;
  QString long_date_format() const;
  QString relative_date_text(const QDateTime& when, bool allow_long_ago) const;
};

translator_base* get_translator();

// The languages with a catalogue that the installer loads, in order.
const QStringList& supported_languages();
// The language for a two-letter code: the code itself when supported, else "en".
QString choose_language(const QString& code);
// The first two characters of the system locale's name ("de" for de_DE).
QString system_language_code();
// Makes `code` the default locale and installs its catalogue; the result is
// that of QCoreApplication::installTranslator.
bool install_translator(const QString& code);

}  // namespace translate
