#pragma once
// A graphics effect that paints its widget with the effect's opacity into a
// square centred on the widget, whose side grows from `start_size` (opacity 0)
// to `end_size` (opacity 1). fade_in animates it.

#include <QGraphicsOpacityEffect>
#include <QRectF>

class QPainter;
class QWidget;

namespace installer::draw {

class ButtonEffect : public QGraphicsOpacityEffect {
 public:
  // `parent` is also the widget the effect is set on. Sizes in pixels.
  ButtonEffect(QWidget* parent, int start_size, int end_size);
  ~ButtonEffect() override;

  // The square the widget is drawn into for `bounds` at `opacity`.
  QRectF target_square(const QRectF& bounds, double opacity) const;

 protected:
  void draw(QPainter* painter) override;

 private:
  int start_size;
  int end_size;
};

}  // namespace installer::draw
