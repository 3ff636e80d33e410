/*
 * Paints the widget as a pixmap scaled into a centred square whose side follows the opacity, so
 * animating that one property both fades and grows it.
 */
#include "installer/draw/button_effect.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace installer::draw {

ButtonEffect::ButtonEffect(QWidget* parent, int start_size, int end_size)
    : QGraphicsOpacityEffect(parent), start_size(start_size), end_size(end_size) {}

ButtonEffect::~ButtonEffect() = default;

QRectF ButtonEffect::target_square(const QRectF& bounds, double opacity) const {
  // Linear in opacity: sizes 20 and 40 at 0.5 give a side of 30, which starts at x = 35 in bounds
  // 100 wide.
  const double side = start_size + (end_size - start_size) * opacity;
  return QRectF(bounds.x() + bounds.width() * 0.5 - side * 0.5, bounds.y() + bounds.height() * 0.5 - side * 0.5, side,
                side);
}

void ButtonEffect::draw(QPainter* painter) {
  const double o = opacity();
  const QRectF target = target_square(boundingRect(), o);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setOpacity(o);
  QPoint offset;
  // offset goes unused because target alone decides the position.
  const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  painter->drawPixmap(target, source, QRectF(source.rect()));
}

}  // namespace installer::draw
