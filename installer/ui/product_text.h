#pragma once
// Texts that name the product: the configuration's translations section,
// translated in the context "product".

#include <QString>

#include "config/keys.h"

namespace installer::ui {

// The configured text for `key`, translated; a text without a catalogue entry comes back unchanged.
QString product_text(config::translations key);

}  // namespace installer::ui
