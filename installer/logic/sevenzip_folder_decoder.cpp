/*
 * Decodes one folder's packed bytes directly into the caller's spans, without a buffer for the
 * whole output. decode_folder seeks to the packed stream and chooses the copy or the LZMA path;
 * both fill the spans in order and pass each piece of output to an output_checker. A wrong CRC of
 * the packed stream or of the folder fails the whole call, while a wrong span CRC only marks that
 * span. The size and memory functions work from the folder's fields alone, so they can be asked
 * before any decoding.
 */
#include "installer/logic/sevenzip_folder_decoder.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "installer/logic/archive_crc.h"
#include "installer/logic/archive_result.h"

namespace installer::logic::sevenzip {
namespace {

constexpr std::uint64_t lzma_ratio_limit = 16384;
constexpr std::uint64_t lzma_ratio_slack = 65536;
constexpr std::size_t input_chunk = 256 * 1024;

// The LZMA dictionary a folder needs: never more than its output, since a
// valid stream refers only to bytes already decoded.
std::uint32_t dictionary_size(const folder& f) {
  // Bytes 1 to 4 hold the dictionary size, low byte first: 00 00 10 00 gives 0x00100000, which is
  // 1 MiB. Byte 0 holds other coder settings.
  std::uint32_t dict = static_cast<std::uint32_t>(f.lzma_properties[1]) |
                       static_cast<std::uint32_t>(f.lzma_properties[2]) << 8 |
                       static_cast<std::uint32_t>(f.lzma_properties[3]) << 16 |
                       static_cast<std::uint32_t>(f.lzma_properties[4]) << 24;
  std::uint64_t needed = std::max<std::uint64_t>(f.unpack_size, LZMA_DICT_SIZE_MIN);
  // A stated 64 MiB with 1 MiB of output becomes 1 MiB, and a stated 0 is raised to liblzma's
  // minimum. The result fits 32 bits because the stated size does.
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(std::min<std::uint64_t>(dict, needed), LZMA_DICT_SIZE_MIN));
}

// The bulk of the data goes through liblzma's CRC-32 (the same polynomial,
// several times faster than a byte-wise table); `running` is in the
// table's form, started with crc_init.
std::uint32_t bulk_crc(std::uint32_t running, const std::uint8_t* data, std::size_t n) {
  // liblzma takes and returns the finished, inverted CRC, so the running form is inverted on the
  // way in and again on the way out. Pieces can therefore be chained at any boundary.
  return ~lzma_crc32(data, n, ~running);
}

// Folder-wide and per-span CRCs over the output as it is produced.
class output_checker {
 public:
  // Keeps a reference, so the folder must outlive the checker. For each span the order is
  // begin_span, add for its pieces in output order, then end_span.
  explicit output_checker(const folder& f) : folder_(f) {}
  void add(output_span& span, const std::uint8_t* data, std::size_t n) {
    if (folder_.has_crc) folder_crc_ = bulk_crc(folder_crc_, data, n);
    if (span.has_crc) span_crc_ = bulk_crc(span_crc_, data, n);
  }
  // Only the span's CRC starts again; the folder's CRC runs on across the spans.
  void begin_span() { span_crc_ = crc_init; }
  void end_span(output_span& span) {
    // A span without a recorded CRC counts as correct.
    span.crc_ok = !span.has_crc || crc_final(span_crc_) == span.crc;
  }
  bool folder_ok() const { return !folder_.has_crc || crc_final(folder_crc_) == folder_.crc; }

 private:
  const folder& folder_;
  std::uint32_t folder_crc_ = crc_init;
  std::uint32_t span_crc_ = crc_init;
};

int decode_copy(archive_stream& stream, const folder& f, output_span* spans,
                std::size_t count) {
  // Copied output is the packed data itself, so the two sizes must agree.
  if (f.pack_size != f.unpack_size) return archive_data_error;
  output_checker check(f);
  std::uint32_t pack_crc = crc_init;
  for (std::size_t i = 0; i < count; ++i) {
    output_span& span = spans[i];
    check.begin_span();
    // An empty span reads nothing but still passes through end_span, which sets its crc_ok.
    if (span.size != 0) {
      std::size_t got = 0;
      int r = stream.read(&stream, span.data, static_cast<std::size_t>(span.size), &got);
      if (r != archive_ok) return r;
      if (got != span.size) return archive_read_error;
      check.add(span, span.data, got);
      if (f.has_pack_crc) pack_crc = bulk_crc(pack_crc, span.data, got);
    }
    check.end_span(span);
  }
  if (f.has_pack_crc && crc_final(pack_crc) != f.pack_crc) return archive_crc_error;
  return check.folder_ok() ? archive_ok : archive_crc_error;
}

// Releases the decoder's memory on every return path, including those before the decoder was set
// up.
struct lzma_stream_owner {
  lzma_stream s = LZMA_STREAM_INIT;
  ~lzma_stream_owner() { lzma_end(&s); }
};

int decode_lzma(archive_stream& stream, const folder& f, output_span* spans,
                std::size_t count) {
  // The raw decoder is used because a 7z folder keeps its LZMA properties in the archive header,
  // not in front of the data. The second filter only ends the list.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, f.lzma_properties.data(), f.lzma_properties.size()) != LZMA_OK)
    return archive_data_error;
  // With no allocator given, liblzma allocates the options with malloc, so free releases them.
  std::unique_ptr<lzma_options_lzma, decltype(&std::free)> options(
      static_cast<lzma_options_lzma*>(filters[0].options), &std::free);
  // This has to precede lzma_raw_decoder, which sizes its dictionary from the options.
  options->dict_size = dictionary_size(f);

  lzma_stream_owner decoder;
  switch (lzma_raw_decoder(&decoder.s, filters)) {
    case LZMA_OK: break;
    case LZMA_MEM_ERROR: return archive_out_of_memory;
    default: return archive_data_error;
  }

  std::vector<std::uint8_t> input(static_cast<std::size_t>(std::min<std::uint64_t>(f.pack_size, input_chunk)));
  std::uint64_t pack_left = f.pack_size;
  std::uint32_t pack_crc = crc_init;
  output_checker check(f);
  lzma_stream& s = decoder.s;
  // The next piece of the packed stream into `input`, counted into the packed CRC.
  auto read_packed = [&](std::size_t& n) -> int {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(pack_left, input.size()));
    std::size_t got = 0;
    if (int r = stream.read(&stream, input.data(), n, &got); r != archive_ok) return r;
    if (got != n) return archive_read_error;
    if (f.has_pack_crc) pack_crc = bulk_crc(pack_crc, input.data(), n);
    pack_left -= n;
    return archive_ok;
  };

  for (std::size_t i = 0; i < count; ++i) {
    output_span& span = spans[i];
    check.begin_span();
    std::uint64_t span_left = span.size;
    std::uint8_t* out = span.data;
    while (span_left != 0) {
      // Refilling waits until the input is used up, because next_in points into the same buffer.
      // Bytes left over from one span are carried on to the next.
      if (s.avail_in == 0 && pack_left != 0) {
        std::size_t n = 0;
        if (int r = read_packed(n); r != archive_ok) return r;
        s.next_in = input.data();
        s.avail_in = n;
      }
      // liblzma counts avail_out in size_t; hand it at most what fits.
      std::size_t room = static_cast<std::size_t>(
          std::min<std::uint64_t>(span_left, std::numeric_limits<std::size_t>::max() / 2));
      s.next_out = out;
      s.avail_out = room;
      const std::size_t in_before = s.avail_in;
      lzma_ret ret = lzma_code(&s, LZMA_RUN);
      const std::size_t produced = room - s.avail_out;
      // The output is counted before the return code is looked at, since the call that reports the
      // end can also have produced the last bytes.
      check.add(span, out, produced);
      out += produced;
      span_left -= produced;
      if (ret == LZMA_STREAM_END) {
        if (span_left != 0) return archive_data_error;  // end marker before the stated size
        continue;
      }
      if (ret == LZMA_MEM_ERROR) return archive_out_of_memory;
      if (ret != LZMA_OK) return archive_data_error;
      // No input left and no progress: the packed stream is cut short.
      if (produced == 0 && s.avail_in == in_before && pack_left == 0) return archive_data_error;
    }
    check.end_span(span);
  }
  if (f.has_pack_crc) {
    // The packed CRC covers the whole packed stream, read or not.
    for (std::size_t n = 0; pack_left != 0;)
      if (int r = read_packed(n); r != archive_ok) return r;
    if (crc_final(pack_crc) != f.pack_crc) return archive_crc_error;
  }
  return check.folder_ok() ? archive_ok : archive_crc_error;
}

}  // namespace

// For LZMA, 100 packed bytes allow 100 * 16384 + 65536 = 1703936 bytes of output. The fixed part
// gives very small streams some room.
std::uint64_t max_unpack_size(const folder& f) {
  if (f.method == coder_method::copy) return f.pack_size;
  // Dividing the limit tests for overflow before the multiplication; a product that would not fit
  // becomes the largest value.
  if (f.pack_size > (std::numeric_limits<std::uint64_t>::max() - lzma_ratio_slack) / lzma_ratio_limit)
    return std::numeric_limits<std::uint64_t>::max();
  return f.pack_size * lzma_ratio_limit + lzma_ratio_slack;
}

std::uint64_t decoder_memory(const folder& f) {
  // A 1 MiB dictionary gives 1048576 + 262144 = 1310720 bytes; copying needs no buffer of its own.
  return f.method == coder_method::lzma ? dictionary_size(f) + input_chunk : 0;
}

int decode_folder(archive_stream stream, const folder& f, output_span* spans,
                  std::size_t count) {
  if (f.pack_offset > stream.size) return archive_read_error;
  // A folder without packed bytes reads nothing, so its offset may lie at the very end of the
  // archive and no seek is made.
  if (f.pack_size != 0) {
    int r = stream.seek(&stream, static_cast<std::uint32_t>(f.pack_offset));
    if (r != archive_ok) return r;
  }
  return f.method == coder_method::copy ? decode_copy(stream, f, spans, count)
                                        : decode_lzma(stream, f, spans, count);
}

}  // namespace installer::logic::sevenzip
