/*
 * Shows the installation's progress below a captioned picture. Two independent signals drive it:
 * the worker's progress moves the bar, and a repeating timer renews the slide through on_timer.
 */
#include "installer/ui/progress_page.h"

#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "installer/draw/fade_in.h"
#include "installer/ui/label_height.h"
#include "installer/ui/scale.h"
#include "installer/logic/worker.h"

namespace installer::ui {
namespace {
constexpr int slide_interval_ms = 3000;
}  // namespace

progress_page::progress_page(QWidget* parent)
    : QWidget(parent),
      demo_label(new QLabel(this)),
      picture(new QWidget(this)),
      bar(new QProgressBar(this)),
      timer(new QTimer(this)),
      slides{{QStringLiteral(":/images/install_screen_100.png"), tr("High-quality videocalls and screen sharing")}} {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  picture->setFixedHeight(scale_pixels(292));
  picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(picture);
  layout->addSpacing(scale_pixels(84));

  demo_label->setObjectName("progress_page_demo_label");
  // 307 x 58 dip; on_timer makes it higher where its caption needs more.
  demo_label->setFixedSize(scale_pixels(307), scale_pixels(58));
  demo_label->setAlignment(Qt::AlignHCenter);
  demo_label->setWordWrap(true);
  layout->addWidget(demo_label, 0, Qt::AlignHCenter);
  // This stretching spacer takes the spare height, which keeps the bar 44 dip above the bottom
  // edge.
  layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Expanding));

  bar->setRange(0, 100);
  bar->setTextVisible(false);
  bar->setFixedHeight(scale_pixels(20));
  bar->setFixedWidth(scale_pixels(380));
  bar->setValue(0);
  layout->addWidget(bar, 0, Qt::AlignHCenter);
  layout->addSpacerItem(new QSpacerItem(scale_pixels(44), scale_pixels(44), QSizePolicy::Fixed, QSizePolicy::Fixed));

  timer->setInterval(slide_interval_ms);
  timer->setSingleShot(false);
  connect(timer, &QTimer::timeout, this, &progress_page::on_timer, Qt::QueuedConnection);
  timer->start();

  // The page hears only progress sent after this connection, so it has to exist before the chain
  // starts, as on_start_install arranges.
  connect(logic::get_worker(), &logic::worker::progress, this, &progress_page::on_progress);
  draw::fade_in(bar, scale_pixels(160), scale_pixels(380));
  // Shows the first slide at once; the timer alone would leave the picture and caption empty for 3
  // seconds.
  on_timer();
}

progress_page::~progress_page() = default;

void progress_page::on_progress(int value) { bar->setValue(value); }

void progress_page::on_timer() {
  const auto& [image, caption] = slides[slide_index];
  demo_label->setText(caption);
  // Has to follow setText, since the height is measured from the current caption. Each call starts
  // again from 58 dip, so a long caption does not leave the label tall for a shorter one.
  fit_label_height(demo_label, scale_pixels(58));
  // At coefficient 1.5 the image name ends in "_150.png" and the padding becomes 54px.
  picture->setStyleSheet(scale_style("background-image:url(" + image +
                                     ");background-repeat: no-repeat;background-position: bottom; "
                                     "background-color: #F5F6FA; padding-top: 36dip;"));
  // Wraps to the first slide after the last; with one slide the index stays 0. The list must not
  // be empty, or both the lookup above and this remainder would be invalid.
  slide_index = (slide_index + 1) % slides.size();
}

}  // namespace installer::ui
