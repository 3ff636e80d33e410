/*
 * Builds a row without margins: an 8 dip square, an 8 dip gap, then the text. The first label gets
 * neither text nor picture, so its look has to come from style rules matched by object name.
 */
#include "installer/ui/list_item.h"

#include <QHBoxLayout>
#include <QLabel>

#include "installer/ui/scale.h"

namespace installer::ui {

list_item::list_item(QWidget* parent, const QString& text) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  dot = new QLabel(this);
  dot->setObjectName("dot_label");
  dot->setFixedSize(scale_pixels(8), scale_pixels(8));
  layout->addWidget(dot);
  layout->addSpacing(scale_pixels(8));

  label = new QLabel(text, this);
  label->setObjectName("text_label");
  layout->addWidget(label);
}

}  // namespace installer::ui
