#pragma once
// Date words and Russian plural forms.

#include <QDate>
#include <QString>

namespace translate {

// "on Monday" ... "on Sunday" by the date's day of the week; "recently" for an invalid date.
QString weekday_text(const QDate& date);

// One of four texts for the number n by Russian plural rules: 1 gives `one`,
// 21, 31, 101 ... `one_compound`, 2-4, 22-24 ... `few`, the rest `many`.
QString plural_form(int n, const QString& one, const QString& few, const QString& many, const QString& one_compound);

}  // namespace translate
