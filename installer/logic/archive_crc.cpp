/*
 * Computes the archive's CRC-32 one byte at a time, through a table that fill_crc_table must have
 * filled first.
 */
#include "installer/logic/archive_crc.h"

namespace installer::logic {

void fill_crc_table(crc_table& table) {
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i;
    // 0u - 1 is all ones and 0u - 0 is zero.
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1u)));
    table[i] = r;
  }
}

std::uint32_t crc_update(const crc_table& table, std::uint32_t crc, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

}  // namespace installer::logic
