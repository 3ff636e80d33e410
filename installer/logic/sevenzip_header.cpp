/*
 * Reads a 7z archive's start header, finds the header block it points to and turns that block into
 * folders, streams and entries. A plain header is parsed at once; an encoded one is unpacked
 * through the folder decoder and the result is examined again. The parsing functions share one
 * byte_reader, so they must run in the order in which the records are stored. Counts and sizes
 * from the archive are tested against the bytes at hand or the unpack limit before memory is
 * reserved for them. The database is filled only after the whole header has been accepted, and any
 * failure leaves it empty.
 */
#include "installer/logic/sevenzip_header.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "installer/logic/archive_result.h"
#include "installer/logic/sevenzip_byte_reader.h"
#include "installer/logic/sevenzip_folder_decoder.h"
#include "platform/system/text.h"

namespace installer::logic::sevenzip {
namespace {

// The type bytes that introduce records. Optional records are handled by reading one type byte,
// comparing it, and reading the next only if the record was there; k_end closes a list.
enum property : std::uint8_t {
  k_end = 0x00,
  k_header = 0x01,
  k_archive_properties = 0x02,
  k_additional_streams_info = 0x03,
  k_main_streams_info = 0x04,
  k_files_info = 0x05,
  k_pack_info = 0x06,
  k_unpack_info = 0x07,
  k_substreams_info = 0x08,
  k_size = 0x09,
  k_crc = 0x0A,
  k_folder = 0x0B,
  k_coders_unpack_size = 0x0C,
  k_num_unpack_stream = 0x0D,
  k_empty_stream = 0x0E,
  k_empty_file = 0x0F,
  k_name = 0x11,
  k_encoded_header = 0x17,
};

// 6 signature bytes, 2 version bytes, a 4-byte CRC and the 20 bytes it covers make 32. Offsets
// stored in the archive count from behind these bytes.
constexpr std::size_t signature_header_size = 32;
// Bounds the rounds of unpacking when one encoded header contains another.
constexpr int max_header_nesting = 4;

// Collects the stream records while they are parsed. Folder i uses packed stream i. The two packed
// CRC vectors are either both empty or as long as pack_sizes, and pack_pos counts from the end of
// the signature header.
struct streams_info {
  std::vector<folder> folders;
  std::vector<std::uint64_t> pack_sizes;
  std::vector<bool> pack_crc_defined;
  std::vector<std::uint32_t> pack_crcs;
  std::uint64_t pack_pos = 0;
  std::vector<stream> streams;
};

// Bit fields are stored most significant bit first.
bool read_bits(byte_reader& r, std::uint64_t n, std::vector<bool>& bits) {
  // Rounds up to whole bytes: 10 bits need 2. The test comes before the vector is sized.
  if ((n + 7) / 8 > r.remaining()) return false;
  bits.assign(static_cast<std::size_t>(n), false);
  std::uint8_t b = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (i % 8 == 0) b = r.byte();
    // Bit 9 is read from the second byte with the mask 0x80 >> 1 = 0x40.
    bits[i] = (b & (0x80u >> (i % 8))) != 0;
  }
  return r.ok();
}

bool read_digests(byte_reader& r, std::uint64_t n, std::vector<bool>& defined, std::vector<std::uint32_t>& crcs) {
  // A nonzero first byte says that all n digests are present; otherwise a bit field tells which
  // are. Both vectors end up n long, with 0 as the CRC of an absent digest.
  std::uint8_t all = r.byte();
  if (!r.ok()) return false;
  if (all != 0) {
    // Each digest takes four bytes, so a count above the remaining bytes cannot be met and is
    // refused before anything is allocated.
    if (n > r.remaining()) return false;
    defined.assign(static_cast<std::size_t>(n), true);
  } else if (!read_bits(r, n, defined)) {
    return false;
  }
  crcs.assign(defined.size(), 0);
  for (std::size_t i = 0; i < defined.size(); ++i)
    if (defined[i]) crcs[i] = r.uint32();
  return r.ok();
}

// A count of items that each take at least one more header byte.
bool read_count(byte_reader& r, std::uint64_t& n) {
  n = r.number();
  return r.ok() && n <= r.remaining();
}

int read_pack_info(byte_reader& r, streams_info& info) {
  info.pack_pos = r.number();
  std::uint64_t n = 0;
  if (!read_count(r, n)) return archive_data_error;
  if (r.byte() != k_size) return archive_data_error;
  info.pack_sizes.resize(static_cast<std::size_t>(n));
  // A size that runs past the end reads as 0; the reader's failed state is caught by the final
  // ok() test.
  for (auto& size : info.pack_sizes) size = r.number();
  std::uint8_t type = r.byte();
  if (type == k_crc) {
    if (!read_digests(r, n, info.pack_crc_defined, info.pack_crcs)) return archive_data_error;
    type = r.byte();
  }
  return r.ok() && type == k_end ? archive_ok : archive_data_error;
}

int read_folder(byte_reader& r, folder& f) {
  std::uint64_t coders = r.number();
  if (!r.ok()) return archive_data_error;
  // Accepts exactly one coder with one input and one output. Other layouts are reported as not
  // implemented, while truncated or inconsistent data is a data error.
  if (coders != 1) return archive_not_implemented;
  std::uint8_t flags = r.byte();
  // The low four bits give the length of the method id, 0x10 announces stream counts and 0x20
  // properties. LZMA is typically 0x23: a three-byte id with properties.
  std::size_t id_size = flags & 0x0Fu;
  if ((flags & 0x80u) != 0) return archive_not_implemented;  // alternative methods
  if (id_size > r.remaining()) return archive_data_error;
  // This points into the header block, and so does props below; nothing is copied until the method
  // is known.
  const std::uint8_t* id = r.current();
  r.skip(id_size);
  if ((flags & 0x10u) != 0) {
    // The two initialisers run from left to right, so the input count is read first, as stored.
    std::uint64_t in = r.number(), out = r.number();
    if (!r.ok()) return archive_data_error;
    if (in != 1 || out != 1) return archive_not_implemented;
  }
  const std::uint8_t* props = nullptr;
  std::uint64_t props_size = 0;
  if ((flags & 0x20u) != 0) {
    props_size = r.number();
    props = r.current();
    if (!r.skip(props_size)) return archive_data_error;
  }
  if (!r.ok()) return archive_data_error;
  static constexpr std::uint8_t lzma_id[3] = {0x03, 0x01, 0x01};
  if (id_size == 1 && id[0] == 0x00) {
    f.method = coder_method::copy;
  } else if (id_size == 3 && std::memcmp(id, lzma_id, 3) == 0) {
    // The copy below takes exactly five bytes. This test also rules out a null props, whose size
    // would be 0.
    if (props_size != 5) return archive_data_error;
    f.method = coder_method::lzma;
    std::memcpy(f.lzma_properties.data(), props, 5);
  } else {
    return archive_not_implemented;
  }
  return archive_ok;
}

int read_unpack_info(byte_reader& r, streams_info& info) {
  if (r.byte() != k_folder) return archive_data_error;
  std::uint64_t n = 0;
  if (!read_count(r, n)) return archive_data_error;
  if (r.byte() != 0) return r.ok() ? archive_not_implemented : archive_data_error;  // external
  info.folders.resize(static_cast<std::size_t>(n));
  for (auto& f : info.folders)
    if (int res = read_folder(r, f); res != archive_ok) return res;
  if (r.byte() != k_coders_unpack_size) return archive_data_error;
  // The sizes follow only after all the folder descriptions, one for each folder because each has
  // a single output.
  for (auto& f : info.folders) f.unpack_size = r.number();
  std::uint8_t type = r.byte();
  if (type == k_crc) {
    std::vector<bool> defined;
    std::vector<std::uint32_t> crcs;
    if (!read_digests(r, n, defined, crcs)) return archive_data_error;
    for (std::size_t i = 0; i < info.folders.size(); ++i) {
      info.folders[i].has_crc = defined[i];
      info.folders[i].crc = crcs[i];
    }
    type = r.byte();
  }
  return r.ok() && type == k_end ? archive_ok : archive_data_error;
}

// Without substream records every folder is one stream whose CRC is the
// folder's own, which the folder check already covers.
void default_substreams(streams_info& info) {
  info.streams.clear();
  for (std::size_t i = 0; i < info.folders.size(); ++i) {
    folder& f = info.folders[i];
    f.first_stream = static_cast<std::uint32_t>(info.streams.size());
    f.stream_count = 1;
    info.streams.push_back({static_cast<std::uint32_t>(i), 0, f.unpack_size, false, 0});
  }
}

int read_substreams_info(byte_reader& r, streams_info& info) {
  // Without a count record each folder holds one stream.
  std::vector<std::uint64_t> counts(info.folders.size(), 1);
  std::uint8_t type = r.byte();
  std::uint64_t extra = 0;  // streams beyond one per folder, each needing a size
  if (type == k_num_unpack_stream) {
    for (auto& c : counts) {
      c = r.number();
      if (!r.ok()) return archive_data_error;
      // The first test keeps the sum in the second from wrapping. A count of 5 adds 4, since the
      // last stream's size is not stored.
      if (c > 1 && (c - 1 > r.remaining() || extra + (c - 1) > r.remaining())) return archive_data_error;
      if (c > 1) extra += c - 1;
    }
    type = r.byte();
  }
  info.streams.clear();
  for (std::size_t i = 0; i < info.folders.size(); ++i) {
    folder& f = info.folders[i];
    f.first_stream = static_cast<std::uint32_t>(info.streams.size());
    f.stream_count = static_cast<std::uint32_t>(counts[i]);
    // A folder may have no streams; it then adds none, and its first_stream is not used.
    if (counts[i] == 0) continue;
    std::uint64_t sum = 0;
    for (std::uint64_t j = 1; j < counts[i]; ++j) {
      if (type != k_size) return archive_data_error;
      std::uint64_t size = r.number();
      // sum never exceeds the folder's size, so the subtraction cannot wrap.
      if (!r.ok() || size > f.unpack_size - sum) return archive_data_error;
      info.streams.push_back({static_cast<std::uint32_t>(i), sum, size, false, 0});
      sum += size;
    }
    // The last stream takes what is left: a folder of 100 bytes with three streams and stored
    // sizes 30 and 50 gives offsets 0, 30 and 80, and a last size of 20.
    info.streams.push_back({static_cast<std::uint32_t>(i), sum, f.unpack_size - sum, false, 0});
  }
  // The sizes have been consumed in the loop above, so the next byte is the type of the following
  // record.
  if (type == k_size) type = r.byte();

  // Digests are recorded for every stream whose CRC the folder does not give.
  std::uint64_t unknown = 0;
  for (const auto& f : info.folders)
    if (!(f.stream_count == 1 && f.has_crc)) unknown += f.stream_count;
  if (type == k_crc) {
    std::vector<bool> defined;
    std::vector<std::uint32_t> crcs;
    if (!read_digests(r, unknown, defined, crcs)) return archive_data_error;
    // k runs through the stored digests and skips the same folders as the count above. With one
    // single-stream folder that has a CRC and one folder of three streams, k goes from 0 to 2.
    std::size_t k = 0;
    for (const auto& f : info.folders) {
      if (f.stream_count == 1 && f.has_crc) continue;
      for (std::uint32_t j = 0; j < f.stream_count; ++j, ++k) {
        info.streams[f.first_stream + j].has_crc = defined[k];
        info.streams[f.first_stream + j].crc = crcs[k];
      }
    }
    type = r.byte();
  }
  return r.ok() && type == k_end ? archive_ok : archive_data_error;
}

// Places the folders on their packed streams and checks them against the
// archive's bytes and the unpack limits.
int place_folders(streams_info& info, std::uint64_t archive_size) {
  // Surplus packed streams are tolerated, but a folder without one is not.
  if (info.folders.size() > info.pack_sizes.size()) return archive_data_error;
  std::uint64_t offset = signature_header_size;
  // The archive must hold at least the 32 signature bytes, or this subtraction would wrap;
  // read_database has read them before it gets here.
  if (info.pack_pos > archive_size - offset) return archive_data_error;
  offset += info.pack_pos;
  for (std::size_t i = 0; i < info.folders.size(); ++i) {
    folder& f = info.folders[i];
    f.pack_offset = offset;
    f.pack_size = info.pack_sizes[i];
    if (f.pack_size > archive_size - offset) return archive_data_error;
    offset += f.pack_size;
    if (i < info.pack_crc_defined.size() && info.pack_crc_defined[i]) {
      f.has_pack_crc = true;
      f.pack_crc = info.pack_crcs[i];
    }
    // This bounds the unpacked size before unpack_header allocates a block of that size.
    if (f.unpack_size > max_unpack_size(f)) return archive_data_error;
  }
  return archive_ok;
}

int read_streams_info(byte_reader& r, streams_info& info, std::uint64_t archive_size) {
  std::uint8_t type = r.byte();
  if (type == k_pack_info) {
    if (int res = read_pack_info(r, info); res != archive_ok) return res;
    type = r.byte();
  }
  if (type == k_unpack_info) {
    if (int res = read_unpack_info(r, info); res != archive_ok) return res;
    type = r.byte();
  }
  // Needs the packed sizes and the unpacked sizes, so it comes after both records. With neither
  // present there are no folders and it passes.
  if (int res = place_folders(info, archive_size); res != archive_ok) return res;
  if (type == k_substreams_info) {
    if (int res = read_substreams_info(r, info); res != archive_ok) return res;
    type = r.byte();
  } else {
    default_substreams(info);
  }
  return r.ok() && type == k_end ? archive_ok : archive_data_error;
}

// Names: UTF-16LE, each terminated by a zero unit, one per entry, filling the
// property exactly. Unpaired surrogates become U+FFFD.
bool read_names(byte_reader& r, std::vector<entry>& entries) {
  if (r.byte() != 0 || r.remaining() % 2 != 0) return false;  // external names are not taken
  std::size_t e = 0;
  std::u16string name;
  while (r.remaining() != 0) {
    // The low byte comes first: 41 00 is 'A'.
    char16_t unit = r.byte();
    unit |= static_cast<char16_t>(r.byte() << 8);
    if (unit != 0) {
      name += unit;
      continue;
    }
    if (e == entries.size()) return false;
    entries[e++].name = platform::to_utf8(platform::from_utf16(name));
    name.clear();
  }
  // Too few names fail here, and so does a last name without its terminating zero.
  return r.ok() && e == entries.size() && name.empty();
}

int read_files_info(byte_reader& r, std::vector<entry>& entries) {
  std::uint64_t n = 0;
  if (!read_count(r, n)) return archive_data_error;
  entries.assign(static_cast<std::size_t>(n), entry{});
  std::vector<bool> empty_stream(entries.size(), false), empty_file;
  std::uint64_t empty_count = 0;
  bool named = false;
  for (;;) {
    std::uint8_t type = r.byte();
    if (!r.ok()) return archive_data_error;
    if (type == k_end) break;
    std::uint64_t size = r.number();
    if (!r.ok() || size > r.remaining()) return archive_data_error;
    // Each property gets a reader limited to its own bytes, while the outer reader moves past the
    // whole property. An ignored or partly read one therefore cannot shift what follows.
    byte_reader property(r.current(), static_cast<std::size_t>(size));
    r.skip(size);
    switch (type) {
      case k_empty_stream:
        if (!read_bits(property, n, empty_stream)) return archive_data_error;
        // The empty-file bits are numbered over the entries without a stream only, so this count
        // must be known before k_empty_file is read.
        empty_count = 0;
        for (bool b : empty_stream) empty_count += b ? 1 : 0;
        empty_file.assign(static_cast<std::size_t>(empty_count), false);
        break;
      case k_empty_file:
        if (!read_bits(property, empty_count, empty_file)) return archive_data_error;
        break;
      case k_name:
        if (!read_names(property, entries)) return archive_data_error;
        named = true;
        break;
      default:  // times, attributes, anti items, padding: not needed
        break;
    }
  }
  // Names are required as soon as there are entries.
  if (!named && !entries.empty()) return archive_data_error;
  std::size_t k = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].has_stream = !empty_stream[i];
    // An entry without a stream is a directory unless its empty-file bit is set. With stream-less
    // entries b and c and the bits 0, 1, b is a directory and c an empty file; k advances only on
    // such entries.
    if (empty_stream[i]) entries[i].is_directory = !empty_file[k++];
  }
  return archive_ok;
}

// Gives each entry with data the next unpacked stream, in order; the counts
// must agree.
int link_entries(streams_info& info, std::vector<entry>& entries) {
  std::size_t next = 0;
  for (auto& e : entries) {
    if (!e.has_stream) continue;
    // Entries without data take no stream, so running out here means more data entries than
    // streams. Streams left over at the end fail as well.
    if (next == info.streams.size()) return archive_data_error;
    e.stream = static_cast<std::uint32_t>(next++);
  }
  return next == info.streams.size() ? archive_ok : archive_data_error;
}

int read_header(byte_reader& r, std::uint64_t archive_size, database& db) {
  std::uint8_t type = r.byte();
  if (type == k_archive_properties) {
    for (;;) {
      std::uint8_t t = r.byte();
      if (!r.ok()) return archive_data_error;
      if (t == k_end) break;
      // Archive properties are skipped by their stated size. If the number itself cannot be read,
      // the reader has already failed and skip returns false.
      if (!r.skip(r.number())) return archive_data_error;
    }
    type = r.byte();
  }
  if (type == k_additional_streams_info) return archive_not_implemented;
  streams_info info;
  if (type == k_main_streams_info) {
    if (int res = read_streams_info(r, info, archive_size); res != archive_ok) return res;
    type = r.byte();
  }
  std::vector<entry> entries;
  if (type == k_files_info) {
    if (int res = read_files_info(r, entries); res != archive_ok) return res;
    type = r.byte();
  }
  if (!r.ok() || type != k_end) return archive_data_error;
  if (int res = link_entries(info, entries); res != archive_ok) return res;
  // The results move over only after every check has passed, so db is not left half filled.
  db.folders = std::move(info.folders);
  db.streams = std::move(info.streams);
  db.entries = std::move(entries);
  return archive_ok;
}

// A header block from malloc: its pages are touched only as they are filled,
// so a size that the data does not back costs no memory before it fails.
struct header_block {
  std::unique_ptr<std::uint8_t, decltype(&std::free)> data{nullptr, &std::free};
  std::size_t size = 0;

  bool allocate(std::uint64_t n) {
    if (n > std::numeric_limits<std::size_t>::max()) return false;
    // Asking for at least one byte makes null mean failure alone, even for size 0.
    data.reset(static_cast<std::uint8_t*>(std::malloc(n == 0 ? 1 : static_cast<std::size_t>(n))));
    size = data ? static_cast<std::size_t>(n) : 0;
    return data != nullptr;
  }
};

// A packed header: one folder, decoded into a new header block.
int unpack_header(byte_reader& r, archive_stream& stream, header_block& out) {
  streams_info info;
  if (int res = read_streams_info(r, info, stream.size); res != archive_ok) return res;
  if (info.folders.size() != 1) return archive_not_implemented;
  const folder& f = info.folders[0];
  // An empty result could not hold even the type byte that read_database looks for next.
  if (f.unpack_size == 0) return archive_data_error;
  header_block block;
  if (!block.allocate(f.unpack_size)) return archive_out_of_memory;
  output_span span;
  span.data = block.data.get();
  // One span covers the folder's entire output, so the folder's own CRC checks the header.
  span.size = block.size;
  if (int res = decode_folder(stream, f, &span, 1); res != archive_ok) return res;
  out = std::move(block);
  return archive_ok;
}

}  // namespace

int read_database(archive_stream& stream, const crc_table& table, database& db) {
  db.clear();
  std::uint8_t start[signature_header_size];
  if (int res = stream.seek(&stream, 0); res != archive_ok) return res;
  std::size_t got = 0;
  if (int res = stream.read(&stream, start, sizeof start, &got); res != archive_ok) return res;
  if (got != sizeof start || std::memcmp(start, signature, sizeof signature) != 0) return archive_data_error;
  if (start[6] != 0) return archive_not_implemented;  // major version
  byte_reader fields(start + 8, 24);
  const std::uint32_t start_crc = fields.uint32();
  // The CRC covers the 20 bytes from offset 12: the next header's offset, size and CRC. They are
  // used only after it matches.
  if (crc_final(crc_update(table, crc_init, start + 12, 20)) != start_crc) return archive_crc_error;
  const std::uint64_t next_offset = fields.uint64();
  const std::uint64_t next_size = fields.uint64();
  const std::uint32_t next_crc = fields.uint32();
  if (next_size == 0) return archive_ok;  // an archive without entries
  const std::uint64_t available = stream.size - signature_header_size;
  // Comparing with differences avoids an overflowing sum. With 1000 bytes available, offset 900
  // and size 200 fail because 200 > 100.
  if (next_offset > available || next_size > available - next_offset) return archive_read_error;

  header_block header;
  if (!header.allocate(next_size)) return archive_out_of_memory;
  if (int res = stream.seek(&stream, static_cast<std::uint32_t>(signature_header_size + next_offset));
      res != archive_ok)
    return res;
  if (int res = stream.read(&stream, header.data.get(), header.size, &got); res != archive_ok) return res;
  if (crc_final(crc_update(table, crc_init, header.data.get(), header.size)) != next_crc) return archive_crc_error;

  for (int depth = 0; depth < max_header_nesting; ++depth) {
    // The reader points into the current block, so each round makes a new one after the block has
    // been replaced.
    byte_reader r(header.data.get(), header.size);
    std::uint8_t type = r.byte();
    if (type == k_header) {
      int res = read_header(r, stream.size, db);
      if (res != archive_ok) db.clear();
      return res;
    }
    if (type != k_encoded_header) return archive_data_error;
    header_block unpacked;
    if (int res = unpack_header(r, stream, unpacked); res != archive_ok) return res;
    header = std::move(unpacked);
  }
  return archive_not_implemented;
}

}  // namespace installer::logic::sevenzip
