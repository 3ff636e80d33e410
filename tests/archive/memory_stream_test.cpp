// The bounds of the archive reader's memory stream.

#include <gtest/gtest.h>

#include "installer/logic/memory_stream.h"

namespace {

using namespace installer::logic;

// Checks memory_stream_read and memory_stream_seek at the edges of a six-byte buffer, where both
// return 0 on success and 5 on refusal. A read is all or nothing, but a seek stores its position
// even when it returns 5.
TEST(memory_stream, read_ending_at_the_last_byte_succeeds) {
  const char bytes[] = "abcdef";
  archive_stream s = make_memory_stream(bytes, 6);
  char out[6] = {};
  std::size_t got = 0;
  ASSERT_EQ(memory_stream_read(&s, out, 2, &got), 0);
  EXPECT_EQ(got, 2u);
  ASSERT_EQ(memory_stream_read(&s, out, 4, nullptr), 0);
  EXPECT_EQ(std::string(out, 4), "cdef");
  EXPECT_EQ(s.position, 6u);
  // An empty read at the very end is no error.
  EXPECT_EQ(memory_stream_read(&s, out, 0, &got), 0);
}

TEST(memory_stream, read_beyond_the_end_changes_nothing) {
  const char bytes[] = "abcdef";
  archive_stream s = make_memory_stream(bytes, 6);
  s.position = 3;
  char out[8] = {'x'};
  std::size_t got = 77;
  EXPECT_EQ(memory_stream_read(&s, out, 4, &got), 5);
  EXPECT_EQ(s.position, 3u);
  EXPECT_EQ(got, 77u);
  EXPECT_EQ(out[0], 'x');
  // A count that would wrap a 32-bit sum is refused as well.
  EXPECT_EQ(memory_stream_read(&s, out, 0xFFFFFFFFu, &got), 5);
  // Position 3 plus the largest size_t wraps to 2, which a check on the plain sum would accept.
  EXPECT_EQ(memory_stream_read(&s, out, static_cast<std::size_t>(-1), &got), 5);
}

TEST(memory_stream, seek_to_exactly_the_end_is_refused_but_moves) {
  const char bytes[] = "abcdef";
  archive_stream s = make_memory_stream(bytes, 6);
  EXPECT_EQ(memory_stream_seek(&s, 5), 0);
  EXPECT_EQ(s.position, 5u);
  EXPECT_EQ(memory_stream_seek(&s, 6), 5);
  EXPECT_EQ(s.position, 6u);
  EXPECT_EQ(memory_stream_seek(&s, 100), 5);
  EXPECT_EQ(s.position, 100u);
  char c;
  // With the position at 100 and six bytes held, an unsigned size minus position would wrap to a
  // huge remainder.
  EXPECT_EQ(memory_stream_read(&s, &c, 1, nullptr), 5);
}

}  // namespace
