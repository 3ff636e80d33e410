/*
 * Owns the one process-wide configuration and forwards the free functions to it. Replacing or
 * resetting it destroys the old object, so pointers and views taken from it earlier must no longer
 * be used.
 */
#include <memory>

#include "config/config.h"

namespace config {
namespace {

// Destroyed at process exit, after main returns.
std::unique_ptr<configuration> instance;

}  // namespace

configuration* get_config() {
  if (!instance) {
    const std::string_view document = embedded_document();
    instance = std::make_unique<configuration>(false, document.data(), document.size());
  }
  return instance.get();
}

void reset_config() { instance.reset(); }

// A null replacement leaves no instance, so the next get_config builds one from the embedded
// document.
void replace_config(std::unique_ptr<configuration> replacement) { instance = std::move(replacement); }

bool config_exists() { return instance != nullptr; }

configuration* get_config_if_exists() { return instance.get(); }

// Goes through get_config, so even this query creates the configuration if none exists.
bool is_feature_overridden(features key) { return get_config()->has_feature_override(key); }

bool is_value_overridden(values key) { return get_config()->has_value_override(key); }

void set_external_configuration(bool flag, std::shared_ptr<external_configuration> record) {
  get_config()->set_external(std::move(record), flag);
}

void reset_external_configuration() { get_config()->reset_external(); }

}  // namespace config
