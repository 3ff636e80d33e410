// Renders the window's three pages into PNG files, as the installer shows
// them under the environment's locale and DPI (offscreen platform):
//   ui_screenshots <output folder> <name prefix>
// writes <prefix>_start.png, <prefix>_progress.png and <prefix>_error.png.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "installer/logic/error.h"
#include "installer/ui/application_resources.h"
#include "installer/ui/load_style.h"
#include "installer/ui/main_window.h"
#include "installer/logic/worker.h"
#include "tests/ui/ui_support.h"
#include "translate/translator_base.h"

namespace {

bool save(installer::ui::main_window& window, const QDir& out, const QString& name) {
  window.show();
  ui_test::wait_ms(400);  // past the fades
  const QString path = out.filePath(name);
  if (window.grab().save(path, "PNG")) return true;
  std::fprintf(stderr, "ui_screenshots: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ui_screenshots <output folder> <name prefix>\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir profile;  // the error page writes the install log
  ::setenv("ZINTRA_PROFILE_ROOT", qPrintable(profile.path()), 1);

  QApplication app(argc, argv);
  translate::get_translator()->init();
  installer::ui::add_application_fonts();
  installer::ui::check_image_readers();
  app.setStyleSheet(installer::ui::application_style_sheet());
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out.path());
  const QString prefix = QString::fromLocal8Bit(argv[2]);

  bool ok = true;
  {
    installer::ui::main_window start(0, false);
    ok &= save(start, out, prefix + "_start.png");
  }
  {
    installer::ui::main_window progress(1, false);
    emit installer::logic::get_worker()->progress(40);
    ok &= save(progress, out, prefix + "_progress.png");
  }
  {
    installer::ui::main_window failed(0, false);
    failed.on_error(installer::error(8, "set registry value: Software\\Zintra"));
    ok &= save(failed, out, prefix + "_error.png");
  }
  return ok ? 0 : 1;
}
