// The twelve catalogues among the resources: every message of the window is
// there, and installing one switches the texts and the default locale.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <utility>
#include <vector>

#include "resources/bundle.h"
#include "translate/translator_base.h"

namespace {

const char* const all_languages[] = {"ar", "cs", "de", "en", "es", "fr", "pt", "ru", "tr", "uk", "vi", "zh"};

// context, source
const std::vector<std::pair<const char*, const char*>> messages = {
    {"installer::ui::start_page", "Install"},
    {"installer::ui::start_page", "Cloud storage of history and files"},
    {"installer::ui::start_page", "Full sync with mobile"},
    {"installer::ui::progress_page", "High-quality videocalls and screen sharing"},
    {"installer::ui::error_page", "Houston, we have a problem"},
    {"installer::ui::error_page", "Error code: "},
    {"installer::ui::error_page", "Write to developer"},
    {"installer::ui::error_page", "Close"},
    {"write_to_uninstall", "version"},
    {"product", "Zintra Setup"},
    {"product", "Pelmar Setup"},
    {"product", "Corvane Setup"},
    {"product", "Messenger Setup"},
    {"product", "Failed to install Zintra"},
    {"product", "Failed to install Pelmar"},
    {"product", "Failed to install Corvane"},
    {"product", "Failed to install Messenger"},
    {"product", "Zintra for desktop is"},
    {"product", "Pelmar for desktop is"},
    {"product", "Corvane for desktop is"},
    {"product", "Messenger for desktop is"},
};

TEST(catalogues, every_language_holds_every_message) {
  ASSERT_TRUE(resources::bundle_present());
  for (const char* lang : all_languages) {
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(lang, ":/translations")) << lang;
    int translated = 0;
    for (const auto& [context, source] : messages) {
      const QString text = catalogue.translate(context, source);
      EXPECT_FALSE(text.isEmpty()) << lang << ": " << context << " / " << source;
      if (text != QString::fromUtf8(source)) ++translated;
    }
    if (QByteArray(lang) == "en") {
      EXPECT_EQ(translated, 0);
    } else {
      // Only a few words read the same in another language ("version" in French).
      EXPECT_GE(translated, 20) << lang;
    }
    // A configured text without an entry stays as it is.
    EXPECT_TRUE(catalogue.translate("product", "Zintra").isEmpty()) << lang;
  }
}

TEST(catalogues, stelvar_texts_are_in_russian_only) {
  for (const char* lang : all_languages) {
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(lang, ":/translations"));
    for (const char* source : {"Stelvar Setup", "Failed to install Stelvar", "Stelvar for desktop is"}) {
      EXPECT_EQ(catalogue.translate("product", source).isEmpty(), QByteArray(lang) != "ru") << lang << ": " << source;
    }
  }
}

TEST(catalogues, install_translator_switches_texts_and_default_locale) {
  EXPECT_TRUE(translate::install_translator("de"));
  EXPECT_EQ(QCoreApplication::translate("installer::ui::error_page", "Close"), "Schließen");
  EXPECT_EQ(QLocale().language(), QLocale::German);
  // A second install replaces the catalogue rather than stacking a second one.
  EXPECT_TRUE(translate::install_translator("en"));
  EXPECT_EQ(QCoreApplication::translate("installer::ui::error_page", "Close"), "Close");
  EXPECT_EQ(QLocale().language(), QLocale::English);
}

}  // namespace
