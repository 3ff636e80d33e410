#pragma once
// The start page: brand logo, welcome line, two feature lines and the Install button.

#include <QWidget>

namespace installer::ui {

class start_page : public QWidget {
  Q_OBJECT

 public:
  explicit start_page(QWidget* parent);

 signals:
  // The Install button was clicked.
  void start_install();
};

}  // namespace installer::ui
