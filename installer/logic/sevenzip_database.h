#pragma once
// What the 7z reader learns from an archive's headers: its folders (solid
// blocks, each one coder over one packed stream), the unpacked streams cut
// from them, and the entries in archive order.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace installer::logic::sevenzip {

enum class coder_method { copy, lzma };

struct folder {
  coder_method method = coder_method::copy;
  std::array<std::uint8_t, 5> lzma_properties{};
  std::uint64_t pack_offset = 0;   // from the first archive byte
  std::uint64_t pack_size = 0;
  std::uint64_t unpack_size = 0;
  bool has_crc = false;
  std::uint32_t crc = 0;
  bool has_pack_crc = false;
  std::uint32_t pack_crc = 0;
  std::uint32_t first_stream = 0;  // index into database::streams
  std::uint32_t stream_count = 0;
};

// One unpacked stream: a consecutive piece of its folder's output.
struct stream {
  std::uint32_t folder = 0;
  std::uint64_t offset = 0;  // inside the folder's output
  std::uint64_t size = 0;
  bool has_crc = false;
  std::uint32_t crc = 0;
};

struct entry {
  std::string name;  // UTF-8, separators as stored
  bool is_directory = false;
  bool has_stream = false;
  std::uint32_t stream = 0;  // index into database::streams when has_stream
};

struct database {
  std::vector<folder> folders;
  std::vector<stream> streams;
  std::vector<entry> entries;

  void clear() {
    folders.clear();
    streams.clear();
    entries.clear();
  }
};

}  // namespace installer::logic::sevenzip
