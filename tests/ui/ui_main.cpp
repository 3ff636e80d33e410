// The front end's tests run in a QApplication set up as the installer's window
// mode sets it up: English translation, fonts, the application style sheet.
// "--dpi=N" runs them at the logical DPI N (the scale coefficient follows).

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "installer/logic/install_log.h"
#include "installer/ui/load_style.h"
#include "resources/bundle.h"
#include "tests/ui/ui_support.h"
#include "translate/translator_base.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dpi=", 6) == 0) ::setenv("QT_FONT_DPI", argv[i] + 6, 1);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("LC_ALL", "C", 1);

  // The install log is set up once per process, under a profile root that
  // outlives the tests' own ones.
  std::string pattern = (std::filesystem::temp_directory_path() / "zintra-ui-log-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 2;
  ::setenv("ZINTRA_PROFILE_ROOT", pattern.c_str(), 1);
  ui_test::log_path() = installer::logic::get_install_log().path();

  int result = 0;
  {
    QApplication app(argc, argv);
    if (!resources::bundle_present()) return 2;
    translate::install_translator("en");
    ui_test::add_fonts();
    app.setStyleSheet(installer::ui::application_style_sheet());
    result = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  return result;
}
