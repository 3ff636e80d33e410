/*
 * Wraps the externally defined product bytes and their size in a view, copying nothing.
 */
#include <cstddef>

#include "config/config.h"

extern "C" {
extern const char zintra_product_config[];
extern const std::size_t zintra_product_config_size;
}

namespace config {

std::string_view embedded_document() { return {zintra_product_config, zintra_product_config_size}; }

}  // namespace config
