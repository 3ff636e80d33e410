// The language the translator chooses for a system locale, in a fresh process
// per locale, as the installer starts.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

#include "translate/translator_base.h"

namespace {

// One row of the table: the locale the child process starts under, then the first four fields the
// probe must print, in the order it prints them.
struct locale_case {
  const char* system_locale;  // LC_ALL of the child
  const char* language;
  const char* default_locale;
  const char* tag;
  const char* install;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// locale_case. Without it a failing case would be shown as raw bytes.
void PrintTo(const locale_case& c, std::ostream* os) { *os << '"' << c.system_locale << '"'; }

QStringList run_probe(const QString& locale) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // LC_ALL overrides the other LC_ variables and LANG. LANGUAGE is a separate preference list, so
  // it is removed to keep the developer's own settings out of the result.
  env.insert("LC_ALL", locale);
  env.insert("LANG", locale);
  env.remove("LANGUAGE");
  env.remove("LC_MESSAGES");
  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.start(QStringLiteral(TRANSLATE_PROBE), QStringList());
  // A probe that does not start, runs past 20 seconds or exits with a code other than 0 (2 when
  // the resource bundle is absent) gives an empty list.
  if (!probe.waitForFinished(20000) || probe.exitCode() != 0) return {};
  return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split('|');
}

class system_locale : public ::testing::TestWithParam<locale_case> {};

TEST_P(system_locale, picks_language_default_locale_and_catalogue) {
  const locale_case& c = GetParam();
  const QStringList out = run_probe(QString::fromUtf8(c.system_locale));
  // This must stop the test, since the indexing below is out of range on the empty list of a
  // failed run.
  ASSERT_EQ(out.size(), 5) << c.system_locale;
  EXPECT_EQ(out[0].toStdString(), c.language);
  EXPECT_EQ(out[1].toStdString(), c.default_locale);
  EXPECT_EQ(out[2].toStdString(), c.tag);
  EXPECT_EQ(out[3].toStdString(), c.install);
}

std::string case_name(const ::testing::TestParamInfo<locale_case>& info) {
  std::string name = info.param.system_locale;
  // Test names may hold only letters, digits and underscores, so "pt_BR.UTF-8" becomes "pt_BR".
  // The empty locale has no dot and stays empty, hence its substitute name.
  name = name.substr(0, name.find('.'));
  return name.empty() ? "empty" : name;
}

// The region does not carry over: zh_TW ends at zh_CN and ru_UA at ru_RU. Languages that are not
// supported, and the empty locale, end at en_US.
INSTANTIATE_TEST_SUITE_P(
    locales, system_locale,
    ::testing::Values(locale_case{"pt_BR.UTF-8", "pt", "pt_BR", "pt-br", "Instalar"},
                      locale_case{"zh_TW.UTF-8", "zh", "zh_CN", "zh-cn", "安装"},
                      locale_case{"ar_SA.UTF-8", "en", "en_US", "en-us", "Install"},
                      locale_case{"ja_JP.UTF-8", "en", "en_US", "en-us", "Install"},
                      locale_case{"", "en", "en_US", "en-us", "Install"},
                      locale_case{"ru_UA.UTF-8", "ru", "ru_RU", "ru-ru", "Установить"},
                      locale_case{"nl_NL.UTF-8", "en", "en_US", "en-us", "Install"},
                      locale_case{"de_DE.UTF-8", "de", "de_DE", "de-de", "Installieren"}),
    case_name);

TEST(system_locale_product, configured_welcome_text_is_translated) {
  // value(4) gives an empty string when the list is too short, so a failed probe shows up as a
  // mismatch rather than an index out of range.
  EXPECT_EQ(run_probe("ru_RU.UTF-8").value(4).toStdString(), "Corvane для компьютера — это");
  EXPECT_EQ(run_probe("en_US.UTF-8").value(4).toStdString(), "Corvane for desktop is");
}

TEST(choose_language, only_supported_codes_pass) {
  for (const QString& code : translate::supported_languages()) EXPECT_EQ(translate::choose_language(code), code);
  EXPECT_EQ(translate::supported_languages().size(), 11);
  // Arabic falls back to English although a catalogue for it exists, and the comparison is
  // case-sensitive: "RU" is not "ru".
  for (const char* other : {"ar", "ja", "nl", "RU", "", "C"}) EXPECT_EQ(translate::choose_language(other), "en") << other;
}

}  // namespace
