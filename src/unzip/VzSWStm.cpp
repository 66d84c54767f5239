/*
 * Implements the sliding-window stream: Write appends into the last of five rotating chunks, and
 * each time that chunk fills, the oldest chunk goes to the target through WriteOut and the window
 * start moves up 8 KB. Read and Seek work only inside the window, mapping a position to a logical
 * chunk and offset. passedOn_ records how far the target has been written, so WriteOut and Flush
 * never pass a byte on twice.
 */
#include "unzip/VzSWStm.h"

#include <algorithm>
#include <cstring>

#include "unzip/VzExcept.h"

namespace vantor {
namespace {

[[noreturn]] void Fail(int code) {
  throw EVzException(LookupMessage(code));
}

}  // namespace

TvzSlidingWindowStream::TvzSlidingWindowStream(TVzStream* target)
    : target_(target), base_(target->Position()) {}

TvzSlidingWindowStream::~TvzSlidingWindowStream() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; Flush() called before release reports the same failure.
  }
}

void TvzSlidingWindowStream::WriteOut(int logical, int64_t chunkStart, int64_t to) {
  // Negative positions (the zero lead-in) and bytes already passed on are skipped: the first
  // rotation covers -32768 to -24576, so from is 0, from >= to, and nothing is written.
  const int64_t from = std::max({chunkStart, passedOn_, int64_t{0}});
  if (to <= from) return;
  const int64_t at = base_ + from;
  if (target_->Seek(at, TSeekOrigin::soBeginning) != at) Fail(vzmSwsSeekFailed);
  const int64_t count = to - from;
  if (target_->Write(Chunk(logical) + (from - chunkStart), count) != count) Fail(vzmSwsWriteFailed);
  passedOn_ = to;
}

int64_t TvzSlidingWindowStream::Write(const void* buffer, int64_t count) {
  if (position_ != size_) Fail(vzmSwsWriteNotAtEnd);
  const auto* p = static_cast<const uint8_t*>(buffer);
  // A larger count is cut to 32 KB and that shorter count is returned; a negative count writes
  // nothing.
  const int64_t total = std::clamp<int64_t>(count, 0, kMaxTransfer);
  int64_t left = total;
  const int last = kChunkCount - 1;
  while (left > 0) {
    // In a fresh stream the last chunk starts at output 0 (-32768 + 4 × 8192).
    const int64_t lastStart = windowStart_ + int64_t{last} * kChunkSize;
    const int64_t fill = size_ - lastStart;  // always below kChunkSize between calls
    const int64_t n = std::min(left, kChunkSize - fill);
    std::memcpy(Chunk(last) + fill, p, static_cast<size_t>(n));
    p += n;
    left -= n;
    size_ += n;
    position_ = size_;
    if (fill + n == kChunkSize) {
      // The last chunk is full: chunk 0 leaves the window.
      WriteOut(0, windowStart_, windowStart_ + kChunkSize);
      first_ = (first_ + 1) % kChunkCount;
      windowStart_ += kChunkSize;
    }
  }
  return total;
}

int64_t TvzSlidingWindowStream::Read(void* buffer, int64_t count) {
  const int64_t total = std::min({std::max<int64_t>(count, 0), kMaxTransfer, size_ - position_});
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t left = total;
  while (left > 0) {
    // Position 100 in a fresh stream lies 32868 into the window: logical chunk 4, offset 100.
    const int64_t inWindow = position_ - windowStart_;
    const int logical = static_cast<int>(inWindow / kChunkSize);
    const int64_t offset = inWindow % kChunkSize;
    const int64_t n = std::min(left, kChunkSize - offset);
    std::memcpy(p, Chunk(logical) + offset, static_cast<size_t>(n));
    p += n;
    left -= n;
    position_ += n;
  }
  return total;
}

int64_t TvzSlidingWindowStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning:
      target = offset;
      break;
    case TSeekOrigin::soCurrent:
      target = position_ + offset;
      break;
    case TSeekOrigin::soEnd:
      target = size_ + offset;
      break;
    default:
      Fail(vzmSwsInvalidOrigin);
  }
  if (target < windowStart_ || target > size_) Fail(vzmSwsInvalidPosition);
  position_ = target;
  return position_;
}

void TvzSlidingWindowStream::Flush() {
  for (int logical = 0; logical < kChunkCount; ++logical) {
    const int64_t start = windowStart_ + int64_t{logical} * kChunkSize;
    // Chunks past the written end get to <= from and write nothing; no chunk rotates, so writing
    // can continue.
    WriteOut(logical, start, std::min(start + kChunkSize, size_));
  }
}

}  // namespace vantor
