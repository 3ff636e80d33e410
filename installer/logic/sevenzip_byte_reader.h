#pragma once
// Bounds-checked reading of a 7z header held in memory. A read past the end
// sets the failed state and yields zeros; callers test ok() before they use
// what they read in a count or an allocation.

#include <cstddef>
#include <cstdint>

namespace installer::logic::sevenzip {

class byte_reader {
 public:
  byte_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  std::size_t remaining() const { return size_ - pos_; }
  const std::uint8_t* current() const { return data_ + pos_; }

  std::uint8_t byte() {
    if (!ok_ || pos_ >= size_) return fail_zero();
    return data_[pos_++];
  }

  std::uint32_t uint32() {
    if (!ok_ || remaining() < 4) return fail_zero();
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
  }

  std::uint64_t uint64() {
    const std::uint64_t low = uint32();
    return low | static_cast<std::uint64_t>(uint32()) << 32;
  }

  // The 7z variable-length number: the leading one bits of the first byte
  // count the extra little-endian bytes, its remaining bits are the top.
  std::uint64_t number() {
    std::uint8_t first = byte();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) {
        std::uint64_t high = first & (mask - 1u);
        return value | (high << (8 * i));
      }
      value |= static_cast<std::uint64_t>(byte()) << (8 * i);
      mask >>= 1;
    }
    return value;
  }

  bool skip(std::uint64_t n) {
    if (!ok_ || n > remaining()) {
      fail_zero();
      return false;
    }
    pos_ += static_cast<std::size_t>(n);
    return true;
  }

 private:
  std::uint8_t fail_zero() {
    ok_ = false;
    return 0;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace installer::logic::sevenzip
