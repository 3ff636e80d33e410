// libFuzzer target: any bytes handed to the archive reader. It must neither
// read outside them, loop without end, nor allocate without bound; when it
// reports success every entry holds exactly its stated size.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "installer/logic/archive_crc.h"
#include "installer/logic/zip_pack.h"

namespace {

std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Mutated headers rarely keep their CRCs; a second copy with the start and
// next header CRCs made right lets the fuzzer reach the header parser.
std::vector<std::uint8_t> with_header_crcs_fixed(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  if (size < 32) return copy;
  installer::logic::crc_table table;
  installer::logic::fill_crc_table(table);
  const std::uint64_t offset = le64(&copy[12]), length = le64(&copy[20]);
  if (offset <= size - 32 && length <= size - 32 - offset) {
    const std::uint8_t* header = copy.data() + 32 + offset;
    put32(&copy[28], installer::logic::crc_final(
                         installer::logic::crc_update(table, installer::logic::crc_init, header, length)));
  }
  put32(&copy[8], installer::logic::crc_final(
                      installer::logic::crc_update(table, installer::logic::crc_init, &copy[12], 20)));
  return copy;
}

void check(const std::uint8_t* data, std::size_t size) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  check(data, size);
  const std::vector<std::uint8_t> fixed = with_header_crcs_fixed(data, size);
  if (size >= 32 && std::memcmp(fixed.data(), data, size) != 0) check(fixed.data(), fixed.size());
  return 0;
}
