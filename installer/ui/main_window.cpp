/*
 * Carries the user from the start page through the installation to its result. The Install button
 * or the autostart timer enters on_start_install, which shows the progress page and starts the
 * worker's chain; the worker's finish and error signals then lead to the log, the error page or
 * closing. install_started lets the chain start once, and success remembers whether an error came
 * before the finish.
 */
#include "installer/ui/main_window.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTimer>

#include "installer/logic/install_log.h"
#include "installer/ui/error_page.h"
#include "installer/ui/product_text.h"
#include "installer/ui/progress_page.h"
#include "installer/ui/scale.h"
#include "installer/ui/start_page.h"
#include "installer/logic/worker.h"

namespace installer::ui {
main_window::main_window(int page, bool autostart) : QMainWindow(nullptr), stack(new QStackedWidget(this)) {
  setFixedSize(scale_pixels(width_dip), scale_pixels(height_dip));
  setWindowTitle(product_text(config::translations::installer_title_win));

  switch (page) {
    case 0:
      start_view = new start_page(this);
      overlay = new QLabel(this);
      overlay->hide();
      // The overlay is a child of the window, not a page of the stack, so it can lie above
      // whichever page is current; clicks pass through it.
      overlay->setAttribute(Qt::WA_TranslucentBackground);
      overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
      stack->addWidget(start_view);
      break;
    case 1:
      progress_view = new progress_page(this);
      stack->addWidget(progress_view);
      break;
    case 2:
      error_view = new error_page(this, installer::error(0, QString()));
      stack->addWidget(error_view);
      break;
    default:
      break;
  }
  setCentralWidget(stack);

  if (start_view) connect(start_view, &start_page::start_install, this, &main_window::on_start_install);
  if (autostart) {
    autostart_timer = new QTimer(this);
    autostart_timer->setSingleShot(true);
    connect(autostart_timer, &QTimer::timeout, this, &main_window::on_start_install);
    // The timer needs a running event loop, so the install cannot start inside the constructor.
    autostart_timer->start(autostart_delay_ms);
  }
}

main_window::~main_window() = default;

void main_window::on_start_install() {
  if (install_started) return;
  if (!progress_view) {
    progress_view = new progress_page(this);
    stack->addWidget(progress_view);
  }
  // Only a window built on the start page has the strip to fade; the others
  // switch pages without it.
  if (overlay) fade_out_strip();
  // The switch follows the fade call because fade_out_strip renders the children as they are at
  // that moment; afterwards it would capture the progress page instead.
  stack->setCurrentWidget(progress_view);
  start_chain_once();
}

// Paints the bottom strip into a picture and fades that picture out over the new page. At
// coefficient 1.25 the strip is 990 x 100 pixels at y = 640.
void main_window::fade_out_strip() {
  const QRect strip(0, scale_pixels(strip_top_dip), scale_pixels(width_dip), scale_pixels(strip_height_dip));
  QPixmap picture(strip.size());
  picture.fill(Qt::transparent);
  render(&picture, QPoint(0, 0), QRegion(strip), QWidget::DrawChildren);
  overlay->move(0, strip.top());
  overlay->resize(strip.size());
  overlay->setPixmap(picture);

  auto* effect = new QGraphicsOpacityEffect(overlay);
  effect->setOpacity(1.0);
  overlay->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", overlay);
  animation->setDuration(strip_fade_ms);
  animation->setStartValue(1.0);
  animation->setEndValue(0.0);
  animation->setEasingCurve(QEasingCurve::InCirc);
  connect(animation, &QAbstractAnimation::finished, overlay, &QWidget::hide);
  overlay->raise();
  overlay->show();
  animation->start();
}

void main_window::start_chain_once() {
  if (install_started) return;
  install_started = true;
  if (autostart_timer) autostart_timer->stop();
  logic::worker* worker = logic::get_worker();
  // Connected before install_chain runs, so that a signal sent early in the chain is not missed.
  connect(worker, &logic::worker::finish, this, &main_window::on_finish);
  connect(worker, &logic::worker::error, this, &main_window::on_error);
  worker->install_chain();
}

void main_window::connect_and_install() { start_chain_once(); }

void main_window::on_finish() {
  logic::get_install_log().write_log(success ? "Ok. Finished installation." : "Failed installation", false);
  close();
}

void main_window::on_error(const installer::error& failure) {
  // Nothing sets this back to true, so a finish after an error is logged as a failure.
  success = false;
  logic::get_install_log().write_log_once(QStringLiteral("ERROR code: %1.").arg(failure.code()).toStdString(),
                                          failure.code());
  // An existing error page is reused unchanged; a later failure does not alter what it shows.
  if (!error_view) {
    error_view = new error_page(this, failure);
    stack->addWidget(error_view);
    connect(error_view, &error_page::close, this, &main_window::on_close);
  }
  stack->setCurrentWidget(error_view);
}

void main_window::on_close() { close(); }

// Draws the window through its style, so that a background from the style sheet is painted.
void main_window::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

}  // namespace installer::ui
