#pragma once
// The texts that name a product (window title, failure line, welcome line)
// for every brand, in the context "product".

namespace translate {

// Passes each product text once through the translation, so that Qt's
// translation tools collect them; the results are dropped. Nothing calls it.
void list_product_texts();

}  // namespace translate
