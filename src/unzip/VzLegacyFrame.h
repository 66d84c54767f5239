// The frame shared by the old-method decoders (internal to the legacy decoders): bit input
// from the archive in 4 KB blocks with decryption, byte output in 32 KB pieces with CRC-32
// and progress, and the read-back of earlier output for copies.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "unzip/VzLegacy.h"

namespace vantor {

class TVzUnzipHelper {
 public:
  static constexpr int kInputBlock = 4096;
  static constexpr int kOutputPiece = 32768;
  // Copies reach 8 KB back at most (imploded, 8 KB dictionary: 63 * 128 + 127 + 1 = 8192;
  // reduced data 4 KB with factor 4: 15 * 256 + 255 + 1 = 4096).
  static constexpr int kMaxDistance = 8192;
  // Output is produced into one buffer: kMaxDistance bytes of history, then the piece being
  // filled.  A full piece is handed on and its last kMaxDistance bytes move down to become
  // the history, so a copy always reads from the same buffer it writes to, and positions
  // before the start of output read the zeros the history starts with.
  static constexpr int kBufferSize = kMaxDistance + kOutputPiece;

  // bytesToRead: the compressed bytes behind the encryption header.  writer receives the
  // output (the caller's stream, or a sliding window over it).
  TVzUnzipHelper(TVzStream* archive, TVzStream* writer, const TVzLegacyMember& member,
                 TVzZDecoder* decoder, int64_t bytesToRead);

  // ---- input ----

  // Set once a byte was needed after the last compressed byte; the bits handed out since
  // then are zeros.  Decoders check it after each symbol and stop.
  bool Eof() const { return eof_; }

  // The next n bits (n <= 24), first bit read in bit 0.
  uint32_t GetBits(int n) {
    if (bitCount_ < n) [[unlikely]]
      FillBits(n);
    const uint32_t v = static_cast<uint32_t>(bitBuf_) & ((uint32_t{1} << n) - 1);
    DropBits(n);
    return v;
  }

  // Tops the bit buffer up from the block already read, without reading the archive; returns
  // the number of bits available.  Decoders that look ahead use it and fall back to GetBits
  // near a block end, so that the archive is never read before a bit is really needed.
  int PeekAvailable() {
    while (bitCount_ <= 56 && inPos_ < inFill_) {
      bitBuf_ |= uint64_t{inBuf_[inPos_++]} << bitCount_;
      bitCount_ += 8;
    }
    return bitCount_;
  }
  uint64_t PeekBits() const { return bitBuf_; }
  void DropBits(int n) {
    bitBuf_ >>= n;
    bitCount_ -= n;
  }

  // ---- output ----

  // True once the uncompressed size is reached: the decoders stop there.
  bool Done() const { return handed_ + (pos_ - kMaxDistance) >= uncompressedSize_; }

  void PutByte(uint8_t b) {
    buf_[pos_++] = b;
    if (pos_ >= limit_) HandOn();
  }

  // Writes stack[count - 1] down to stack[0] (a string collected backwards), stopping at the
  // uncompressed size.
  void PutReversed(const uint8_t* stack, int count) {
    while (count > 0 && pos_ < limit_) {
      const int n = std::min(count, limit_ - pos_);
      uint8_t* out = buf_.data() + pos_;
      for (int i = 0; i < n; ++i) out[i] = stack[count - 1 - i];
      count -= n;
      pos_ += n;
      if (pos_ >= limit_) HandOn();
    }
  }

  // Copies length bytes from distance bytes back (1 <= distance <= kMaxDistance), stopping at
  // the uncompressed size.  Positions before the start of output give zero bytes.
  void CopyBack(uint32_t distance, uint32_t length) {
    while (length > 0 && pos_ < limit_) {
      const int n = static_cast<int>(std::min<int64_t>(length, limit_ - pos_));
      uint8_t* out = buf_.data() + pos_;
      const uint8_t* from = out - distance;
      if (static_cast<int>(distance) >= n) {
        std::memcpy(out, from, static_cast<size_t>(n));
      } else {
        // The copy overlaps what it produces: byte by byte.
        for (int i = 0; i < n; ++i) out[i] = from[i];
      }
      length -= static_cast<uint32_t>(n);
      pos_ += n;
      if (pos_ >= limit_) HandOn();
    }
  }

  // Hands the rest of the output on and returns the complemented CRC-32.
  uint32_t Finish();
  // After an error: hands on what is buffered, without progress and without raising.
  void FinishQuietly() noexcept;

 private:
  // Tops the bit buffer up from the block on hand, then reads blocks while fewer than n bits
  // are held; past the last compressed byte the bits are zeros and the end flag is set.
  void FillBits(int n) {
    PeekAvailable();
    while (bitCount_ < n) {
      if (inPos_ == inFill_ && !ReadBlock()) {
        eof_ = true;  // zero bits from here on
        bitCount_ += 8;
        continue;
      }
      bitBuf_ |= uint64_t{inBuf_[inPos_++]} << bitCount_;
      bitCount_ += 8;
    }
  }
  bool ReadBlock();
  void HandOn();

  TVzStream* archive_;
  TVzStream* writer_;
  const TVzLegacyMember& member_;
  TVzZDecoder* decoder_;
  int64_t bytesLeft_;
  int64_t uncompressedSize_;

  std::array<uint8_t, kInputBlock> inBuf_;  // the buffers need no clearing:
  int inFill_ = 0;
  int inPos_ = 0;
  uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  bool eof_ = false;

  void SetLimit() {
    limit_ = kMaxDistance +
             static_cast<int>(std::min<int64_t>(kOutputPiece, uncompressedSize_ - handed_));
  }

  // history (zeros before the first byte), then the piece being filled up to pos_
  std::array<uint8_t, kBufferSize> buf_;
  int pos_ = kMaxDistance;
  int limit_ = kMaxDistance;  // hand on once pos_ reaches it (end of piece or of the member)
  int64_t handed_ = 0;        // bytes handed on to the writer
  uint32_t crc_ = 0xFFFFFFFF;
  int lastProgress_ = 0;
};

// The three decoders; each runs until the end of input or the uncompressed size.
void Unshrink(TVzUnzipHelper& h);
void Unreduce(TVzUnzipHelper& h, int factor);
void Explode(TVzUnzipHelper& h, int dictionarySize, int treeCount);

}  // namespace vantor
