// Every text of the three pages, in every catalogue the translator can load,
// at the process's scale (this executable runs once per DPI): the text fits
// the widget that shows it, and every glyph comes from the font of its role
// or from the registered fallback for the scripts that font lacks.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QStringList>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "installer/ui/main_window.h"
#include "translate/translator_base.h"

namespace {

using installer::ui::main_window;

struct page_case {
  const char* name;
  int page;                  // as main_window takes it
  QStringList text_widgets;  // the object names of its widgets with a text, one per widget
};

const std::vector<page_case>& pages() {
  static const std::vector<page_case> all = {
      {"start", 0, {"start_page_welcome_label", "text_label", "text_label", "custom_button"}},
      {"progress", 1, {"progress_page_demo_label"}},
      {"error", 2,
       {"error_page_caption", "error_page_comment", "error_page_error_code", "error_page_support_link",
        "custom_button"}},
  };
  return all;
}

// The free family each family of the style sheets is drawn in, and the family
// that draws the scripts (Chinese) those lack.
QString drawn_family(const QString& requested) {
  if (requested == "Segoe UI") return "Open Sans";
  if (requested == "SF Pro Display") return "Inter";
  return requested;  // Source Sans Pro, from the resources
}
const QString fallback_family = "Noto Sans CJK SC";

// A widget's text as it is shown (rich text reduced to its characters).
QString shown_text(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())) return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return QString();
}

// The rectangle the widget draws its text into, in its own coordinates.
QRect text_area(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    const int margin = label->margin();
    return label->contentsRect().adjusted(margin, margin, -margin, -margin);
  }
  const auto* button = qobject_cast<const QAbstractButton*>(widget);
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}

// The part of the widget that its ancestors up to the window leave visible.
QRect visible_part(const QWidget* widget, const QWidget* window) {
  QRect visible(widget->mapTo(window, QPoint(0, 0)), widget->size());
  for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    visible &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    if (up == window) break;
  }
  return visible;
}

// The widgets of a shown window that display a text.
std::vector<QWidget*> text_widgets(const QWidget& window) {
  std::vector<QWidget*> found;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || shown_text(widget).trimmed().isEmpty()) continue;
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) found.push_back(widget);
  }
  return found;
}

std::string describe(const QWidget* widget, const QString& text) {
  return (widget->objectName() + " \"" + text + "\"").toStdString();
}

struct text_case {
  QString lang;
  page_case page;
};

void PrintTo(const text_case& c, std::ostream* out) { *out << c.lang.toStdString() << " " << c.page.name; }

class page_texts : public ::testing::TestWithParam<text_case> {
 protected:
  void SetUp() override {
    translate::install_translator(GetParam().lang);
    window = std::make_unique<main_window>(GetParam().page.page, false);
    window->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    translate::install_translator("en");
  }
  std::unique_ptr<main_window> window;
};

TEST_P(page_texts, every_text_fits_its_widget) {
  const std::vector<QWidget*> widgets = text_widgets(*window);
  QStringList names;
  for (const QWidget* widget : widgets) names << widget->objectName();
  names.sort();
  QStringList expected = GetParam().page.text_widgets;
  expected.sort();
  EXPECT_EQ(names, expected);
  for (const QWidget* widget : widgets) {
    const QString text = shown_text(widget);
    const QRect area = text_area(widget);
    const auto* label = qobject_cast<const QLabel*>(widget);
    const bool wraps = label && label->wordWrap();
    const QRect needed = QFontMetrics(widget->font())
                             .boundingRect(QRect(0, 0, area.width(), INT_MAX / 2),
                                           wraps ? int(Qt::TextWordWrap) : int(Qt::TextSingleLine), text);
    EXPECT_LE(needed.height(), area.height()) << describe(widget, text) << " is cut at the bottom";
    EXPECT_LE(needed.width(), area.width()) << describe(widget, text) << " is cut at the side";
    EXPECT_EQ(visible_part(widget, window.get()).size(), widget->size())
        << describe(widget, text) << " reaches past the window";
  }
}

TEST_P(page_texts, every_glyph_comes_from_the_role_font_or_its_fallback) {
  for (const QWidget* widget : text_widgets(*window)) {
    const QString text = shown_text(widget);
    const QString role_family = drawn_family(widget->font().family());
    EXPECT_EQ(QFontInfo(widget->font()).family(), role_family) << describe(widget, text);
    QTextLayout layout(text, widget->font());
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
      // Qt names a font found through substitutes in lower case, and the
      // first font of a family list by the whole list.
      const QString family = run.rawFont().familyName().section(',', 0, 0);
      EXPECT_TRUE(!family.compare(role_family, Qt::CaseInsensitive) ||
                  !family.compare(fallback_family, Qt::CaseInsensitive))
          << describe(widget, text) << " drawn in " << family.toStdString();
      for (quint32 glyph : run.glyphIndexes())
        EXPECT_NE(glyph, 0u) << describe(widget, text) << " has a missing glyph in " << family.toStdString();
    }
  }
}

std::vector<text_case> all_cases() {
  std::vector<text_case> cases;
  for (const QString& lang : translate::supported_languages())
    for (const page_case& page : pages()) cases.push_back({lang, page});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(languages_and_pages, page_texts, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<text_case>& info) {
                           return info.param.lang.toStdString() + "_" + info.param.page.name;
                         });

}  // namespace
