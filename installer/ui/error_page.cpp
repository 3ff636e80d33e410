/*
 * Lays out the page shown after a failed installation as one column, from the caption down to the
 * Close button. The constructor does all the work, and the widgets belong to the page through Qt's
 * parent ownership. Afterwards the page only passes a click on the button on as its close signal.
 */
#include "installer/ui/error_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "installer/ui/label_height.h"
#include "installer/ui/product_text.h"
#include "installer/ui/scale.h"
#include "installer/ui/support_form_url.h"

namespace installer::ui {
error_page::error_page(QWidget* parent, const installer::error& shown)
    : QWidget(parent), code(shown.code()), text(shown.text()) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setAlignment(Qt::AlignTop);

  auto* caption = new QLabel(this);
  caption->setObjectName("error_page_caption");
  caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  caption->setText(tr("Houston, we have a problem"));
  fit_label_height(caption, scale_pixels(72));
  layout->addWidget(caption);

  auto* comment = new QLabel(this);
  comment->setObjectName("error_page_comment");
  comment->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  comment->setText(product_text(config::translations::installer_failed_win));
  fit_label_height(comment, scale_pixels(32));
  layout->addWidget(comment);
  layout->addSpacing(scale_pixels(28));

  auto* illustration = new QWidget(this);
  illustration->setFixedHeight(scale_pixels(152));
  illustration->setStyleSheet(
      scale_style("background-image:url(:/images/content_illustration_facepalm_100.jpg);background-repeat: "
                  "no-repeat;background-position: center;"));
  layout->addWidget(illustration);
  // This spacer takes the spare height, which keeps the code row and the button at the bottom of
  // the page.
  layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

  auto* code_row = new QHBoxLayout();
  code_row->setAlignment(Qt::AlignHCenter);
  auto* code_label = new QLabel(this);
  code_label->setObjectName("error_page_error_code");
  code_label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  // Code 5 reads "Error code: 5. "; the trailing space separates it from the link that follows in
  // the row.
  code_label->setText(tr("Error code: ") + QString::number(code) + QStringLiteral(". "));
  code_row->addWidget(code_label);
  auto* link = new QLabel(this);
  link->setObjectName("error_page_support_link");
  // Both arguments go into one arg call, so a "%2" inside the address would not be replaced.
  // Escaping keeps a quote or an ampersand from breaking the markup.
  link->setText(QStringLiteral("<a href=\"%1\" style=\"color: #57b359;\">%2</a>")
                    .arg(QString::fromUtf8(support_form_url).toHtmlEscaped(), tr("Write to developer").toHtmlEscaped()));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // Qt opens the address itself, so no linkActivated handler is needed.
  link->setOpenExternalLinks(true);
  code_row->addWidget(link);
  layout->addLayout(code_row);
  layout->addSpacing(scale_pixels(24));

  auto* button_row = new QHBoxLayout();
  button_row->setAlignment(Qt::AlignHCenter);
  auto* close_button = new QPushButton(this);
  close_button->setContentsMargins(40, 0, 40, 0);
  close_button->setFixedHeight(scale_pixels(40));
  close_button->setObjectName("custom_button");
  close_button->setText(tr("Close"));
  close_button->setCursor(Qt::PointingHandCursor);
  // Queued, so the slot runs from the event loop once the button has finished handling its click.
  connect(close_button, &QPushButton::clicked, this, &error_page::on_close_button_click, Qt::QueuedConnection);
  button_row->addWidget(close_button);
  layout->addLayout(button_row);
  layout->addSpacing(scale_pixels(16));
}

// The signal hides QWidget::close here: emitting it does not close the page, and what happens next
// is up to the connected receiver.
void error_page::on_close_button_click(bool) { emit close(); }

}  // namespace installer::ui
