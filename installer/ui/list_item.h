#pragma once
// One bullet line of the start page: a round dot and a text.

#include <QWidget>

class QLabel;

namespace installer::ui {

class list_item : public QWidget {
 public:
  // `text` is already translated.
  list_item(QWidget* parent, const QString& text);

 private:
  QLabel* dot;
  QLabel* label;
};

}  // namespace installer::ui
