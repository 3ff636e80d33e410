/*
 * Keeps the product texts as literals in one table, because Qt's extraction tool reads literals
 * from the source and cannot collect a text that is passed in a variable.
 */
#include "translate/product_texts.h"

#include <QCoreApplication>

namespace translate {

void list_product_texts() {
  // The macro leaves just the English text in the table; its context argument serves the
  // extraction tool.
  static const char* const texts[] = {
      QT_TRANSLATE_NOOP("product", "Zintra Setup"),
      QT_TRANSLATE_NOOP("product", "Failed to install Zintra"),
      QT_TRANSLATE_NOOP("product", "Zintra for desktop is"),
      QT_TRANSLATE_NOOP("product", "Pelmar Setup"),
      QT_TRANSLATE_NOOP("product", "Failed to install Pelmar"),
      QT_TRANSLATE_NOOP("product", "Pelmar for desktop is"),
      QT_TRANSLATE_NOOP("product", "Corvane Setup"),
      QT_TRANSLATE_NOOP("product", "Failed to install Corvane"),
      QT_TRANSLATE_NOOP("product", "Corvane for desktop is"),
      QT_TRANSLATE_NOOP("product", "Stelvar Setup"),
      QT_TRANSLATE_NOOP("product", "Failed to install Stelvar"),
      QT_TRANSLATE_NOOP("product", "Stelvar for desktop is"),
      QT_TRANSLATE_NOOP("product", "Messenger Setup"),
      QT_TRANSLATE_NOOP("product", "Failed to install Messenger"),
      QT_TRANSLATE_NOOP("product", "Messenger for desktop is"),
  };
  // Qt looks a text up by context and source together, so this context must equal the one in the
  // macros.
  for (const char* text : texts) (void)QCoreApplication::translate("product", text);
}

}  // namespace translate
