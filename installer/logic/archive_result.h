#pragma once
// Result codes of the payload archive reader: 0 on success, else the kind of
// failure. Every one of them makes the archive unreadable.

namespace installer::logic {

enum archive_result : int {
  archive_ok = 0,
  archive_data_error = 1,     // damaged or inconsistent structure
  archive_out_of_memory = 2,  // a block could not be allocated
  archive_crc_error = 3,      // a recorded CRC-32 does not match
  archive_not_implemented = 4,  // a coder or folder layout the reader does not take
  archive_read_error = 5,     // a read or seek outside the archive bytes
};

}  // namespace installer::logic
