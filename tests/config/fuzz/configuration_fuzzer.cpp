// libFuzzer target: any text given to the configuration store yields defaults
// or parsed tables, never a crash. Built and run by scripts/fuzz-config.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/config.h"

// Builds a configuration from the raw bytes, then reads every url, translation, feature and value
// through its accessor and adds sizes and flags into one sum. If the store reports itself
// external, it also attaches override records and reads both overridden entries back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const config::configuration c(false, reinterpret_cast<const char*>(data), size);
  std::size_t sum = c.is_valid() ? 1 : 0;
  for (std::size_t i = 0; i < config::url_count; ++i) sum += c.url(static_cast<config::urls>(i)).size();
  for (std::size_t i = 0; i < config::translation_count; ++i)
    sum += c.translation(static_cast<config::translations>(i)).size();
  for (std::size_t i = 0; i < config::feature_count; ++i) sum += c.is_on(static_cast<config::features>(i));
  for (std::size_t i = 0; i < config::value_count; ++i) {
    const auto key = static_cast<config::values>(i);
    // The pointer is dereferenced unchecked, so value() has to return a cell for every key below
    // value_count, even when the text did not parse.
    sum += c.string(key).size() + c.value(key)->index();
  }
  if (c.external()) {
    auto record = std::make_shared<config::external_configuration>();
    record->feature_overrides.emplace_back(config::features::ssl_verify, sum % 2 == 0);
    record->value_overrides.emplace_back(config::values::product_path, std::string("x"));
    const_cast<config::configuration&>(c).set_external(record, true);
    sum += c.is_on(config::features::ssl_verify) + c.string(config::values::product_path).size();
  }
  // Returning something that depends on the sum keeps the reads above from counting as unused.
  return sum == static_cast<std::size_t>(-1) ? 1 : 0;
}
