// Date texts (in English: the tests run under the C locale) and plural forms.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "translate/date_texts.h"
#include "translate/translator_base.h"

namespace {

// The last digits decide the form. 1 itself gives one, but larger numbers ending in 1 and not in
// 11, such as 21 or 1001, give compound. 23 and 104 give few by their last digit, while 12, 14 and
// 112 give many because of their last two. 0 and 5 are many as well.
TEST(plural_form, russian_rules) {
  const QString one = "one", few = "few", many = "many", compound = "compound";
  struct row {
    int n;
    const QString& expected;
  };
  const row rows[] = {{1, one},   {21, compound}, {101, compound}, {2, few},   {23, few},   {104, few},
                      {5, many},  {11, many},     {12, many},      {14, many}, {111, many}, {0, many},
                      {112, many}, {22, few},     {31, compound},  {1001, compound}};
  for (const row& r : rows) EXPECT_EQ(translate::plural_form(r.n, one, few, many, compound), r.expected) << r.n;
}

TEST(weekday_text, names_the_day) {
  EXPECT_EQ(translate::weekday_text(QDate(2024, 1, 1)), "on Monday");
  EXPECT_EQ(translate::weekday_text(QDate(2024, 1, 7)), "on Sunday");
  // A null date has no weekday, so a vaguer text takes the place of the day.
  EXPECT_EQ(translate::weekday_text(QDate()), "recently");
}

TEST(date_formats, english_fallback) {
  const translate::translator_base* t = translate::get_translator();
  ASSERT_EQ(t->get_lang(), "en");
  EXPECT_EQ(t->short_date_format(), "MMM d");
  EXPECT_EQ(t->long_date_format(), "MMM d, yyyy");
}

class relative_date : public ::testing::Test {
 protected:
  // The default locale is shared by the whole process and older_dates_by_date_and_long_ago formats
  // its expected dates with it, so it is set again before each test.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  QString text(const QDateTime& when, bool allow_long_ago = true) const {
    return translate::get_translator()->relative_date_text(when, allow_long_ago);
  }
  // The time follows the system locale, not the default one set in SetUp.
  QString at(const QDateTime& when) const { return " at " + QLocale::system().toString(when.time(), QLocale::ShortFormat); }
  const QDateTime now = QDateTime::currentDateTime();
};

TEST_F(relative_date, today_and_yesterday_carry_the_time) {
  EXPECT_EQ(text(now), "today" + at(now));
  const QDateTime yesterday = now.addDays(-1);
  EXPECT_EQ(text(yesterday), "yesterday" + at(yesterday));
}

TEST_F(relative_date, days_of_the_last_week_by_weekday) {
  const QDateTime three = now.addDays(-3);
  EXPECT_EQ(text(three), translate::weekday_text(three.date()) + at(three));
  // Two days ahead is also given by weekday, without a word for the future.
  const QDateTime future = now.addDays(2);
  EXPECT_EQ(text(future), translate::weekday_text(future.date()) + at(future));
}

TEST_F(relative_date, older_dates_by_date_and_long_ago) {
  // 400 days is longer than a leap year, so this date falls in an earlier year and its format has
  // to show the year.
  const QDateTime old = now.addDays(-400);
  EXPECT_EQ(text(old, true), "a long time ago");
  EXPECT_EQ(text(old, false), QLocale().toString(old.date(), "MMM d, yyyy"));
  const QDateTime ten = now.addDays(-10);
  // Run on 5 January, ten days back is 26 December: the year is shown and the time dropped. Run on
  // 20 January, it is the 10th, with the time and without the year.
  const bool same_year = ten.date().year() == now.date().year();
  const QString date = QLocale().toString(ten.date(), same_year ? "MMM d" : "MMM d, yyyy");
  EXPECT_EQ(text(ten), same_year ? date + at(ten) : date);
}

}  // namespace
