/*
 * Parses the embedded configuration as JSON, sets the given entries in its "values" object and
 * installs the rewritten text as the process's configuration.
 */
#include "tests/links/config_values.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "config/config.h"
#include "installer/logic/paths.h"

namespace links_test {

void use_values(const std::map<std::string, std::string>& values) {
  std::string_view embedded = config::embedded_document();
  QJsonObject document =
      QJsonDocument::fromJson(QByteArray(embedded.data(), static_cast<int>(embedded.size()))).object();
  QJsonObject section = document.value("values").toObject();
  for (const auto& [name, value] : values) section.insert(QString::fromStdString(name), QString::fromStdString(value));
  // `section` is a copy, so it must be put back for the changes to reach the document.
  document.insert("values", section);
  QByteArray text = QJsonDocument(document).toJson();
  config::replace_config(std::make_unique<config::configuration>(false, text.constData(), text.size()));
  installer::logic::reset_path_caches_for_tests();
}

}  // namespace links_test
