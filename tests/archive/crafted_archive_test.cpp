// Hand-made archives whose headers claim more than their bytes hold: the
// reader refuses them instead of allocating or reading beyond the bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "installer/logic/archive_crc.h"
#include "installer/logic/zip_pack.h"

namespace {

using namespace installer::logic;
using bytes = std::string;

// Builds minimal 7z archives byte by byte, so that a header can state sizes and counts its bytes
// do not back. The small encoders feed header, which describes one folder holding one file, and
// archive puts a signature header with matching CRCs in front. As the header checksums agree, a
// refusal cannot be put down to them. One test opens archives with false claims; the other opens a
// truthful one from the same builders, which shows that the layout itself is readable.
bytes number(std::uint64_t v) {  // the nine-byte form of the 7z number
  bytes out(1, static_cast<char>(0xFF));
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

// Low byte first: le(0x0102, 4) gives 02 01 00 00. n may be at most 8, since shifting a 64-bit
// value by 64 or more is undefined.
bytes le(std::uint64_t v, int n) {
  bytes out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

std::uint32_t crc(const bytes& b) {
  crc_table table;
  fill_crc_table(table);
  return crc_final(crc_update(table, crc_init, b.data(), b.size()));
}

// Signature header, `packed` at offset 32, then `header` with valid CRCs.
bytes archive(const bytes& packed, const bytes& header) {
  // These 20 bytes follow the 8 signature and version bytes and the 4-byte CRC over them, so
  // packed starts at 8 + 4 + 20 = 32. The first field is the header's distance from there, which
  // is the packed size.
  bytes tail = le(packed.size(), 8) + le(header.size(), 8) + le(crc(header), 4);
  return bytes("7z\xBC\xAF\x27\x1C\x00\x04", 8) + le(crc(tail), 4) + tail + packed + header;
}

// One folder of one coder over one packed stream, one file "a".
bytes header(const bytes& coder, std::uint64_t pack_size, std::uint64_t unpack_size, std::uint64_t files = 1) {
  // Literals holding zero bytes need their explicit length; without it the string would end at the
  // first zero.
  bytes h("\x01\x04", 2);
  h += bytes("\x06\x00\x01\x09", 4) + number(pack_size) + bytes(1, '\0');           // pack info
  h += bytes("\x07\x0B\x01\x00\x01", 5) + coder + "\x0C" + number(unpack_size);    // folder
  h += bytes("\x00\x00", 2);                                                        // ends
  // The name property is 5 bytes long: a zero byte, then "a" and its terminator in UTF-16. The
  // literal is split before "a" because the letter is a hex digit and would otherwise be taken
  // into the escape.
  h += "\x05" + number(files) + bytes("\x11\x05\x00" "a\x00\x00\x00", 7) + bytes(1, '\0');  // files
  h += bytes(1, '\0');
  return h;
}

const bytes lzma_coder("\x23\x03\x01\x01\x05\x5D\x00\x00\x10\x00", 10);
const bytes copy_coder("\x01\x00", 2);

// The wrapping case states a packed size of 2^64 - 9. Added to offset 32 this gives 23, which
// looks like an end inside the file unless the bound is checked by subtraction.
TEST(crafted_archive, claims_beyond_the_bytes_are_refused) {
  const bytes packed(16, '\0');
  struct claim {
    const char* what;
    bytes archive;
  } claims[] = {
      {"LZMA folder of a terabyte from 16 bytes", archive(packed, header(lzma_coder, 16, 1ull << 40))},
      {"LZMA folder of the largest size", archive(packed, header(lzma_coder, 16, ~0ull))},
      {"copy folder larger than its packed stream", archive(packed, header(copy_coder, 16, 17))},
      {"packed stream beyond the end", archive(packed, header(copy_coder, 1ull << 32, 1ull << 32))},
      {"packed stream size wrapping around", archive(packed, header(copy_coder, ~0ull - 8, 16))},
      {"file count beyond the header", archive(packed, header(copy_coder, 16, 16, 1ull << 60))},
  };
  for (const auto& c : claims) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    zip_pack pack;
    EXPECT_FALSE(pack.open(c.archive.data(), static_cast<std::uint32_t>(c.archive.size())));
    EXPECT_TRUE(pack.files.empty());
    // Catches a reader that refuses only after working through the claimed size or count.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST(crafted_archive, well_formed_copy_folder_reads) {
  const bytes packed = "0123456789abcdef";
  const bytes a = archive(packed, header(copy_coder, 16, 16));
  zip_pack pack;
  ASSERT_TRUE(pack.open(a.data(), static_cast<std::uint32_t>(a.size())));
  ASSERT_EQ(pack.files.count("a"), 1u);
  EXPECT_EQ(bytes(static_cast<const char*>(pack.files.at("a")->data), 16), packed);
}

}  // namespace
