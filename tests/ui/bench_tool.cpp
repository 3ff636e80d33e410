// Measures the window path of the installer's start: from the moment given on
// the command line (the script's time just before it started this process, in
// nanoseconds of the system clock) to the window's first frame, and from the
// Install click to the progress page's first frame. Prints
//   shown_ms=<n> progress_ms=<n>
// It runs the same start-up steps as main's window mode, under a scratch
// profile root, and ends without waiting for the install it started.

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "installer/ui/main_window.h"
#include "installer/ui/progress_page.h"
#include "installer/ui/start_page.h"
#include "installer/ui/startup_steps.h"

namespace {

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class frame_watch : public QObject {
 public:
  long long window_shown = 0;
  long long install_clicked = 0;
  long long progress_shown = 0;
  installer::ui::main_window* window = nullptr;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    if (!window_shown && object == window) {
      window_shown = now_ns();
      QTimer::singleShot(0, this, [this] { click_install(); });
    } else if (install_clicked && !progress_shown && qobject_cast<installer::ui::progress_page*>(object)) {
      progress_shown = now_ns();
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }

 private:
  void click_install() {
    auto* start = window->findChild<installer::ui::start_page*>();
    auto* button = start ? start->findChild<QPushButton*>("custom_button") : nullptr;
    if (!button) return;
    install_clicked = now_ns();
    button->click();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long long started = argc > 1 ? std::atoll(argv[1]) : now_ns();
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir profile;
  ::setenv("ZINTRA_PROFILE_ROOT", qPrintable(profile.path()), 1);

  int result = 1;
  {
    QApplication app(argc, argv);
    installer::ui::init_translator();
    installer::ui::add_fonts();
    installer::ui::apply_style_sheets(app);
    frame_watch watch;
    app.installEventFilter(&watch);
    std::unique_ptr<installer::ui::main_window> window_slot;
    window_slot = std::make_unique<installer::ui::main_window>(0, false);
    watch.window = window_slot.get();
    window_slot->show();
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    app.removeEventFilter(&watch);
    if (watch.window_shown && watch.progress_shown) {
      std::printf("shown_ms=%.1f progress_ms=%.1f\n", (watch.window_shown - started) / 1e6,
                  (watch.progress_shown - watch.install_clicked) / 1e6);
      result = 0;
    }
    QThreadPool::globalInstance()->waitForDone(8000);
    window_slot.reset();
  }
  return result;
}
