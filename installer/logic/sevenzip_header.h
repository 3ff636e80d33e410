#pragma once
// Reads a 7z archive's signature header and (plain or packed) header into a
// database. Every count, size and offset is checked against the bytes there
// are; what the reader does not take (other coders, several coders or packed
// streams per folder, external data) gives archive_not_implemented.

#include "installer/logic/archive_crc.h"
#include "installer/logic/memory_stream.h"
#include "installer/logic/sevenzip_database.h"

namespace installer::logic::sevenzip {

constexpr std::uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

// Fills `db` from the archive behind `stream`; on failure `db` is left empty.
int read_database(archive_stream& stream, const crc_table& table, database& db);

}  // namespace installer::logic::sevenzip
