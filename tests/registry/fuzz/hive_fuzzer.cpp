// libFuzzer target for the hive reader: no input crashes it or makes it
// recurse, and every hive it accepts is written back as a hive that reads the
// same, both with the source text of unchanged keys and rewritten whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_json.h"

namespace {

using platform::registry::hive;
using platform::registry::hive_key;

void forget_sources(hive_key& key) {
  key.source_begin = key.source_end = 0;
  for (auto& k : key.keys) forget_sources(k);
}

bool same(const hive_key& a, const hive_key& b) {
  if (a.name != b.name || a.values.size() != b.values.size() || a.keys.size() != b.keys.size()) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (a.values[i].name != b.values[i].name || a.values[i].type != b.values[i].type ||
        a.values[i].data != b.values[i].data)
      return false;
  for (std::size_t i = 0; i < a.keys.size(); ++i)
    if (!same(a.keys[i], b.keys[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hive h;
  if (!platform::registry::from_json(std::string(reinterpret_cast<const char*>(data), size), h)) return 0;
  for (bool whole : {false, true}) {
    if (whole) forget_sources(h.root);
    hive back;
    if (!platform::registry::from_json(platform::registry::to_json(h), back) || !same(h.root, back.root)) std::abort();
  }
  return 0;
}
