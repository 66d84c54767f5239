// An output stream that keeps the last 32 to 40 KB it was given, so that a decoder can read
// earlier output back, and passes older data on to the stream below it in 8 KB chunks.
#pragma once

#include <array>
#include <cstdint>

#include "unzip/VzStream.h"

namespace vantor {

// Five chunks of 8 KB.  The last chunk is the one being written; when it fills up, chunk 0
// goes to the target stream (unless it still lies before the start of output) and the
// chunks rotate, so the window start moves up by one chunk.  The window starts at -32 KB:
// the positions before the start of output read as zero bytes, and at least the last 32 KB
// written can always be read back.
//
// Rules: writes only at the end, reads never past what was written, seeks only inside the
// window; a single Read or Write call moves at most 32 KB.  Flush writes out everything not
// yet passed on; the destructor does the same quietly (a failing write there is dropped, so
// call Flush to learn of it).
class TvzSlidingWindowStream : public TVzStream {
 public:
  static constexpr int kChunkSize = 8192;
  static constexpr int kChunkCount = 5;
  static constexpr int64_t kMaxTransfer = 32768;
  static constexpr int64_t kInitialWindowStart = -(kChunkCount - 1) * int64_t{kChunkSize};
  static_assert(kMaxTransfer == -kInitialWindowStart, "the window reaches 32 KB back at least");

  // Output position 0 is the target's position at construction.
  explicit TvzSlidingWindowStream(TVzStream* target);
  ~TvzSlidingWindowStream() override;
  TvzSlidingWindowStream(const TvzSlidingWindowStream&) = delete;
  TvzSlidingWindowStream& operator=(const TvzSlidingWindowStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

  // Passes every byte not yet given to the target on to it.  Writing may go on afterwards.
  void Flush();

  // Absolute output position of chunk 0.
  int64_t WindowStart() const { return windowStart_; }

 private:
  uint8_t* Chunk(int logical) { return chunks_[(first_ + logical) % kChunkCount].data(); }
  // Writes the bytes [from, to) of the logical chunk that starts at chunkStart.
  void WriteOut(int logical, int64_t chunkStart, int64_t to);

  TVzStream* target_;
  int64_t base_;  // target position of output position 0
  std::array<std::array<uint8_t, kChunkSize>, kChunkCount> chunks_{};
  int first_ = 0;  // physical index of logical chunk 0
  int64_t windowStart_ = kInitialWindowStart;
  int64_t position_ = 0;
  int64_t size_ = 0;
  int64_t passedOn_ = 0;  // output bytes already written to the target
};

}  // namespace vantor
