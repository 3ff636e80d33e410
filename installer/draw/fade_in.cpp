/*
 * Fades a widget in by animating the opacity of a temporary effect, then removes that effect,
 * provided it is still the one on the widget.
 */
#include "installer/draw/fade_in.h"

#include <QEasingCurve>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include "installer/draw/button_effect.h"

namespace installer::draw {

void fade_in(QWidget* widget, int start_size, int end_size) {
  auto* effect = new ButtonEffect(widget, start_size, end_size);
  // Set before show, so the widget does not flash up fully opaque first.
  effect->setOpacity(0.0);
  widget->setGraphicsEffect(effect);
  widget->show();

  auto* animation = new QPropertyAnimation(effect, "opacity");
  animation->setDuration(fade_in_duration_ms);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // Becomes null when the effect is deleted, for instance when a second fade_in replaces it;
  // fade_in_finished then leaves the newer effect alone.
  QPointer<QGraphicsEffect> bound(effect);
  QObject::connect(animation, &QAbstractAnimation::finished, widget,
                   [widget, bound] { fade_in_finished(widget, true, bound.data()); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void fade_in_finished(QWidget* widget, bool visible, QGraphicsEffect* effect) {
  if (!effect || widget->graphicsEffect() != effect) return;
  widget->setVisible(visible);
  widget->setGraphicsEffect(nullptr);  // deletes the effect
  widget->update();
}

}  // namespace installer::draw
