#pragma once
// The stream the archive reader reads through: a read and a seek operation
// over the archive bytes held in memory (or, for the file variants, an open
// C file). Positions and sizes are 32-bit, like the archives it serves.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace installer::logic {

struct archive_stream {
  int (*read)(archive_stream* stream, void* destination, std::size_t n, std::size_t* processed) = nullptr;
  int (*seek)(archive_stream* stream, std::uint32_t position) = nullptr;
  std::FILE* file = nullptr;      // file variants only
  std::uint32_t position = 0;     // offset of the next read
  std::uint32_t size = 0;         // number of archive bytes
  const std::uint8_t* data = nullptr;  // first archive byte
};

// Copies n bytes at position and advances it; 5 and no change when the read
// would end beyond size (a read that ends exactly at the end succeeds).
int memory_stream_read(archive_stream* stream, void* destination, std::size_t n, std::size_t* processed);
// Sets position to p; 0 when p < size, else 5 (the position is set anyway).
int memory_stream_seek(archive_stream* stream, std::uint32_t p);

// The same through stream->file: fread reports the count read and the result
// is always 0; the seek gives 5 when fseek fails.
int file_stream_read(archive_stream* stream, void* destination, std::size_t n, std::size_t* processed);
int file_stream_seek(archive_stream* stream, std::uint32_t p);

// A stream over `size` bytes at `data` with the memory operations installed.
archive_stream make_memory_stream(const void* data, std::uint32_t size);

}  // namespace installer::logic
