/*
 * Implements the two operation pairs of archive_stream. The memory pair works on data, position
 * and size, while the file pair uses only file and leaves the offset to the C library.
 * make_memory_stream borrows the bytes, so they must outlive the stream.
 */
#include "installer/logic/memory_stream.h"

#include <cstring>

#include "installer/logic/archive_result.h"

namespace installer::logic {

// With size 10 and position 8, n = 2 passes (2 > 2 is false) and n = 3 fails. position is tested
// first because a seek may leave it beyond size, where the subtraction would wrap.
int memory_stream_read(archive_stream* stream, void* destination, std::size_t n, std::size_t* processed) {
  // position + n > size, without a sum that could wrap around.
  if (stream->position > stream->size || n > stream->size - stream->position) return archive_read_error;
  // The guard keeps a zero-length read from passing a null data pointer to memcpy.
  if (n != 0) std::memcpy(destination, stream->data + stream->position, n);
  stream->position += static_cast<std::uint32_t>(n);
  if (processed) *processed = n;
  return archive_ok;
}

int memory_stream_seek(archive_stream* stream, std::uint32_t p) {
  stream->position = p;
  return p < stream->size ? archive_ok : archive_read_error;
}

int file_stream_read(archive_stream* stream, void* destination, std::size_t n, std::size_t* processed) {
  std::size_t count = std::fread(destination, 1, n, stream->file);
  if (processed) *processed = count;
  return archive_ok;
}

int file_stream_seek(archive_stream* stream, std::uint32_t p) {
  return std::fseek(stream->file, static_cast<long>(p), SEEK_SET) != 0 ? archive_read_error : archive_ok;
}

archive_stream make_memory_stream(const void* data, std::uint32_t size) {
  archive_stream stream;
  stream.read = memory_stream_read;
  stream.seek = memory_stream_seek;
  stream.data = static_cast<const std::uint8_t*>(data);
  stream.size = size;
  return stream;
}

}  // namespace installer::logic
