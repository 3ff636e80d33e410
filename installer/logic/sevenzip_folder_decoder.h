#pragma once
// Decodes one folder (a Copy or LZMA coder over one packed stream) straight
// into the blocks of its streams, checking every CRC-32 the archive records.

#include <cstddef>
#include <cstdint>

#include "installer/logic/memory_stream.h"
#include "installer/logic/sevenzip_database.h"

namespace installer::logic::sevenzip {

// One destination of a folder's output, in stream order; the sizes add up to
// the folder's unpack size.
struct output_span {
  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  bool has_crc = false;
  std::uint32_t crc = 0;
  bool crc_ok = true;  // set by decode_folder
};

// The most `f`'s packed bytes can unpack to: LZMA spends at least about 0.02
// bit per output bit on its longest repeated matches, so no real stream comes
// near 16384 times its packed size.
std::uint64_t max_unpack_size(const folder& f);

// The working memory the folder's decoder allocates.
std::uint64_t decoder_memory(const folder& f);

// Reads the folder's packed bytes through `stream` (a copy of its own, so
// several folders can be decoded at once) and fills the spans. Returns 0, or
// the failure of the whole folder; a stream CRC mismatch only clears its
// span's crc_ok.
int decode_folder(archive_stream stream, const folder& f, output_span* spans, std::size_t count);

}  // namespace installer::logic::sevenzip
