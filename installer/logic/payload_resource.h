#pragma once
// The payload archive stored in the installer's own module as the resource
// "FILES.7z" of type "FILES", read in place.

#include <cstdint>

#include "installer/logic/error.h"

namespace installer::logic {

struct payload_bytes {
  const void* data = nullptr;
  std::uint32_t size = 0;
};

// The archive's address and size, or code 19 with the text of the call that failed.
installer::error load_payload_resource(payload_bytes& payload);

}  // namespace installer::logic
