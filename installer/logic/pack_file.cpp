/*
 * Releases an entry's malloc block with std::free, which ignores null.
 */
#include "installer/logic/pack_file.h"

#include <cstdlib>

namespace installer::logic {

pack_file::~pack_file() { std::free(data); }

}  // namespace installer::logic
