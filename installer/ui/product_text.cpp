/*
 * Fetches a configured text and translates it; the std::string supplies the null-terminated
 * characters that translate takes.
 */
#include "installer/ui/product_text.h"

#include <QCoreApplication>

#include <string>

#include "config/config.h"

namespace installer::ui {

QString product_text(config::translations key) {
  const std::string text(config::get_config()->translation(key));
  return QCoreApplication::translate("product", text.c_str());
}

}  // namespace installer::ui
