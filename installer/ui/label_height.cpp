#include "installer/ui/label_height.h"

#include <QLabel>

#include <algorithm>

namespace installer::ui {

void fit_label_height(QLabel* label, int height) {
  label->ensurePolished();  // the style sheet's font and margins
  const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
  label->setFixedHeight(std::max(height, needed));
}

}  // namespace installer::ui
