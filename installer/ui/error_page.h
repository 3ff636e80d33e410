#pragma once
// The error page: caption, failure line, illustration, the error's code, a
// link to the support form and the Close button.

#include <QString>
#include <QWidget>

#include "installer/logic/error.h"

namespace installer::ui {

class error_page : public QWidget {
  Q_OBJECT

 public:
  error_page(QWidget* parent, const installer::error& shown);

 signals:
  // The Close button was clicked (delivered after the click's event).
  void close();

 public slots:
  void on_close_button_click(bool checked);

 private:
  int code;
  QString text;  // kept, not shown
};

}  // namespace installer::ui
