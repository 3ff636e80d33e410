// libFuzzer target: any bytes handed to the archive reader. It must neither
// read outside them, loop without end, nor allocate without bound; when it
// reports success every entry holds exactly its stated size.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "installer/logic/zip_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  installer::logic::zip_pack pack;
  bool ok = pack.open(data, static_cast<std::uint32_t>(size));
  volatile unsigned sum = 0;
  for (const auto& [name, file] : pack.files) {
    if (file->size < 0 || (file->size > 0 && !file->data)) __builtin_trap();
    const auto* bytes = static_cast<const unsigned char*>(file->data);
    for (int i = 0; i < file->size; i += 4096) sum = sum + bytes[i];
    if (file->size > 0) sum = sum + bytes[file->size - 1];
  }
  (void)ok;
  return 0;
}
