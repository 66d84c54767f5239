/*
 * Implements reading, writing and seeking for the in-memory stream, and seeking for the counting
 * bit bucket. Both keep a position that Seek clamps at zero but lets run past the end.
 */
#include "unzip/VzStream.h"

#include <algorithm>
#include <cstring>

namespace vantor {

// ---- memory ----

int64_t TVzMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  // A non-positive count, or a position at or past the end, returns 0 and copies nothing.
  if (count <= 0 || pos_ >= size) return 0;
  const int64_t n = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TVzMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto end = static_cast<size_t>(pos_ + count);
  // Writing past the end grows the buffer, and resize zero-fills any gap left by seeking beyond
  // it: with size 4 and position 10, writing 2 bytes gives size 12 with bytes 4-9 zero.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TVzMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = pos_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  // A negative target becomes 0, and a target beyond Size is kept as it is.
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

// ---- bit bucket ----

int64_t TVzBitBucketStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = pos_;
  if (origin == TSeekOrigin::soEnd) base = size_;
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

}  // namespace vantor
