#pragma once
// The progress page: a slide picture with its caption, refreshed every 3 s,
// and a progress bar that follows the worker's progress.

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QTimer;

namespace installer::ui {

class progress_page : public QWidget {
  Q_OBJECT

 public:
  explicit progress_page(QWidget* parent);
  ~progress_page() override;

 public slots:
  // Sets the bar's value (values outside 0..100 are ignored by the bar).
  void on_progress(int value);
  // Shows the current slide and moves to the next.
  void on_timer();

 private:
  QLabel* demo_label;
  QWidget* picture;
  QProgressBar* bar;
  QTimer* timer;
  std::vector<std::pair<QString, QString>> slides;  // image path, caption
  unsigned slide_index = 0;
};

}  // namespace installer::ui
