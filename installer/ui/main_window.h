#pragma once
// The installer's window: start, progress and error pages in a stack, a short
// fade of the button strip when the install starts, the outcome in the
// install log. GUI thread only.

#include <QMainWindow>

#include "installer/logic/error.h"

class QLabel;
class QPaintEvent;
class QStackedWidget;
class QTimer;

namespace installer::ui {

class error_page;
class progress_page;
class start_page;

class main_window : public QMainWindow {
  Q_OBJECT

 public:
  // The fixed window size and the strip at its bottom, in dip.
  static constexpr double width_dip = 792;
  static constexpr double height_dip = 592;
  static constexpr double strip_top_dip = 512;
  static constexpr double strip_height_dip = 80;
  static constexpr int autostart_delay_ms = 500;
  static constexpr int strip_fade_ms = 100;

  // `page`: 0 start page, 1 progress page, 2 error page for code 0, any other
  // value no page. `autostart` starts the install 500 ms after construction.
  main_window(int page, bool autostart);
  ~main_window() override;

  // Connects the worker's finish and error and starts the install chain,
  // without page switch or fade; the install still starts only once.
  void connect_and_install();

 public slots:
  // Switches to the progress page and starts the install chain; a second
  // call (Install pressed and the autostart timer) does nothing.
  void on_start_install();
  // Logs the outcome and closes the window.
  void on_finish();
  // Logs "ERROR code: N." once per run of equal codes and shows the error page.
  void on_error(const installer::error& failure);
  void on_close();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void fade_out_strip();
  // Connects the worker and starts its install chain, once.
  void start_chain_once();

  QStackedWidget* stack;
  start_page* start_view = nullptr;
  progress_page* progress_view = nullptr;
  error_page* error_view = nullptr;
  QLabel* overlay = nullptr;
  bool success = true;
  QTimer* autostart_timer = nullptr;
  bool install_started = false;
};

}  // namespace installer::ui
