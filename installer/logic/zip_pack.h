#pragma once
// The payload archive in memory: opens a 7z archive in place, decodes every
// file entry and keeps each one as a pack_file, keyed by its path inside the
// archive. Nothing is written to disk here.

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

#include "installer/logic/archive_crc.h"
#include "installer/logic/memory_stream.h"
#include "installer/logic/pack_file.h"
#include "installer/logic/sevenzip_database.h"

namespace installer::logic {

class zip_pack {
 public:
  zip_pack();
  zip_pack(const zip_pack&) = delete;
  zip_pack& operator=(const zip_pack&) = delete;
  virtual ~zip_pack();

  // True when the archive at `data` (`size` bytes, valid and unchanged during
  // the call only) was opened and every file entry decoded. Entries decoded
  // before a failure may stay in `files`.
  bool open(const void* data, std::uint32_t size);
  void clear();

  // Path inside the archive (separators as stored) -> decoded entry, in the
  // order of QString's operator<. An entry whose path repeats keeps the first.
  std::map<QString, std::shared_ptr<pack_file>> files;

 private:
  crc_table crc_table_{};
  sevenzip::database database_;
  archive_stream archive_stream_;
};

}  // namespace installer::logic
