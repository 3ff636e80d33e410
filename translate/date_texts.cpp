/*
 * Builds date wording from translated words of the context "date" and from patterns chosen by
 * interface language. relative_date_text picks a word, a weekday or a formatted date by age, and
 * format_date supplies the last through the short or long pattern. Month names come from the
 * default locale, which install_translator sets, so that has to run first for names and pattern to
 * agree.
 */
#include "translate/date_texts.h"

#include <QCoreApplication>
#include <QLocale>

#include "translate/translator_base.h"

namespace translate {
namespace {

QString date_word(const char* text) { return QCoreApplication::translate("date", text); }

}  // namespace

QString weekday_text(const QDate& date) {
  switch (date.dayOfWeek()) {
    case 1: return date_word("on Monday");
    case 2: return date_word("on Tuesday");
    case 3: return date_word("on Wednesday");
    case 4: return date_word("on Thursday");
    case 5: return date_word("on Friday");
    case 6: return date_word("on Saturday");
    case 7: return date_word("on Sunday");
    default: return date_word("recently");
  }
}

// The last two digits are checked because the teens break the last-digit rule: 21 gives
// one_compound but 11 gives many, and 22 gives few but 12 gives many.
QString plural_form(int n, const QString& one, const QString& few, const QString& many, const QString& one_compound) {
  const int last = n % 10;
  const int last_two = n % 100;
  if (n == 1) return one;
  if (last == 1 && last_two != 11) return one_compound;
  if (last >= 2 && last <= 4 && (last_two < 11 || last_two > 19)) return few;
  return many;
}

QString translator_base::short_date_format() const {
  const QString lang = get_lang();
  if (lang == "ru" || lang == "uk" || lang == "tr") return QStringLiteral("d MMM");
  if (lang == "de" || lang == "cs") return QStringLiteral("d. MMM");
  if (lang == "pt") return QStringLiteral("d 'de' MMMM");
  if (lang == "es") return QStringLiteral("d 'de' MMM");
  if (lang == "fr") return QStringLiteral("Le d MMM");
  // Text between apostrophes is literal in a Qt date pattern; unquoted, letters such as d or M in
  // the translated word would be read as fields.
  if (lang == "zh") return "MMMd'" + date_word("day") + "'";
  if (lang == "vi") return "'" + date_word("day") + "' d MMM";
  return QStringLiteral("MMM d");
}

QString translator_base::long_date_format() const {
  const QString lang = get_lang();
  if (lang == "ru" || lang == "uk" || lang == "tr") return QStringLiteral("d MMM yyyy");
  if (lang == "de" || lang == "cs") return QStringLiteral("d. MMM yyyy");
  if (lang == "pt") return QStringLiteral("d 'de' MMMM 'de' yyyy");
  if (lang == "es") return QStringLiteral("d 'de' MMM 'de' yyyy");
  if (lang == "fr") return QStringLiteral("Le d MMM yyyy");
  if (lang == "zh") return "yyyy'" + date_word("year") + "'MMMd'" + date_word("day") + "'";
  if (lang == "vi") return "'" + date_word("day") + "' d MMM '" + date_word("year") + "' yyyy";
  return QStringLiteral("MMM d, yyyy");
}

QString translator_base::format_date(const QDate& date, bool without_year) const {
  return QLocale().toString(date, without_year ? short_date_format() : long_date_format());
}

QString translator_base::relative_date_text(const QDateTime& when, bool allow_long_ago) const {
  const QDate today = QDate::currentDate();
  const QDate date = when.date();
  const qint64 days = date.daysTo(today);
  const bool this_year = date.year() == today.year();
  QString text;
  if (days == 0) {
    text = date_word("today");
  } else if (days == 1) {
    text = date_word("yesterday");
  } else if (days >= 7) {
    // This return skips the time of day; without allow_long_ago such a date is written out in full
    // instead.
    if (days >= 366 && allow_long_ago) return date_word("a long time ago");
    text = format_date(date, this_year);
  } else {
    text = weekday_text(date);
  }
  // On 2 January, 30 December is 3 days back and gets its weekday and time despite the other year.
  // On 10 January, 20 December is 21 days back and gets the long date alone.
  if (this_year || days < 7) text += date_word(" at ") + QLocale::system().toString(when.time(), QLocale::ShortFormat);
  return text;
}

}  // namespace translate
