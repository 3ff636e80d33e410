#pragma once
// CRC-32 of the reflected polynomial 0xEDB88320, as the archive records it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace installer::logic {

using crc_table = std::array<std::uint32_t, 256>;

// Entry i is i run through eight steps: shift right by one, then exclusive-or
// with the polynomial when the bit shifted out was 1.
void fill_crc_table(crc_table& table);

// Continues a CRC: start with crc_init, finish with crc_final.
constexpr std::uint32_t crc_init = 0xFFFFFFFFu;
std::uint32_t crc_update(const crc_table& table, std::uint32_t crc, const void* data, std::size_t n);
constexpr std::uint32_t crc_final(std::uint32_t crc) { return crc ^ 0xFFFFFFFFu; }

}  // namespace installer::logic
