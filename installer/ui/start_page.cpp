#include "installer/ui/start_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "installer/ui/list_item.h"
#include "installer/ui/product_text.h"
#include "installer/ui/scale.h"

namespace installer::ui {
start_page::start_page(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setAlignment(Qt::AlignCenter);

  // The logo comes from the style sheet (QWidget#content_logo).
  auto* logo = new QWidget(this);
  logo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  logo->setFixedHeight(scale_pixels(292));
  new QVBoxLayout(logo);
  logo->setObjectName("content_logo");
  layout->addWidget(logo);

  auto* content = new QWidget(this);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* content_layout = new QVBoxLayout(content);
  content_layout->setAlignment(Qt::AlignHCenter);
  // The layout's bottom margin joins the space above the button (below).
  const QMargins margins = content_layout->contentsMargins();
  content_layout->setContentsMargins(margins.left(), margins.top(), margins.right(), 0);
  content_layout->addSpacing(scale_pixels(40));
  auto* welcome = new QLabel(content);
  welcome->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  welcome->setObjectName("start_page_welcome_label");
  welcome->setText(product_text(config::translations::installer_welcome_win));
  welcome->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  content_layout->addWidget(welcome);
  content_layout->addSpacing(scale_pixels(16));
  auto* features = new QWidget(content);
  features->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* features_layout = new QVBoxLayout(features);
  features_layout->setAlignment(Qt::AlignHCenter);
  features_layout->addWidget(new list_item(features, tr("Cloud storage of history and files")));
  features_layout->addWidget(new list_item(features, tr("Full sync with mobile")));
  content_layout->addWidget(features);
  layout->addWidget(content);

  // At least 28 dip, and whatever height the texts leave: the page fills the
  // window, so the logo area meets its top edge and the button, with its
  // 40 dip below, lies in the bottom strip that the window fades out. Texts
  // taller than the page was made for take the content's bottom margin first.
  layout->addSpacerItem(new QSpacerItem(0, scale_pixels(28), QSizePolicy::Minimum, QSizePolicy::Expanding));
  auto* button_row = new QHBoxLayout();
  button_row->setAlignment(Qt::AlignHCenter);
  auto* install = new QPushButton(this);
  install->setObjectName("custom_button");
  install->setText(tr("Install"));
  install->setCursor(Qt::PointingHandCursor);
  install->setFocus(Qt::MouseFocusReason);
  install->setDefault(true);
  connect(install, &QPushButton::clicked, this, &start_page::start_install);
  button_row->addWidget(install);
  layout->addLayout(button_row);
  layout->addSpacing(scale_pixels(40));
}

}  // namespace installer::ui
