// The frame shared by the old-method decoders (internal to the legacy decoders): bit input
// from the archive in 4 KB blocks with decryption, byte output in 32 KB pieces with CRC-32
// and progress, and the read-back of earlier output for copies.
#pragma once

#include <array>
#include <cstdint>

#include "unzip/VzLegacy.h"

namespace vantor {

class TVzUnzipHelper {
 public:
  static constexpr int kInputBlock = 4096;
  static constexpr int kOutputPiece = 32768;
  // Earlier output is kept for copies in a ring of the last 32 KB.  The farthest copy of
  // any old method is 8 KB back (imploded, 8 KB dictionary: 63 * 128 + 127 + 1 = 8192);
  // reduced data reaches 4 KB at most (factor 4: 15 * 256 + 255 + 1 = 4096).
  static constexpr int kHistory = 32768;
  static constexpr int kMaxDistance = 8192;
  static_assert((kHistory & (kHistory - 1)) == 0, "the history ring is indexed with a mask");
  static_assert(kMaxDistance <= kHistory, "every copy source stays inside the ring");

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
    NeedBits(n);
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
  bool Done() const { return total_ >= uncompressedSize_; }

  void PutByte(uint8_t b) {
    history_[static_cast<size_t>(total_) & (kHistory - 1)] = b;
    out_[outFill_++] = b;
    ++total_;
    if (outFill_ == kOutputPiece || total_ == uncompressedSize_) HandOn();
  }

  // Copies length bytes from distance bytes back (1 <= distance <= kMaxDistance), stopping at
  // the uncompressed size.  Positions before the start of output give zero bytes.
  void CopyBack(uint32_t distance, uint32_t length) {
    for (; length > 0 && total_ < uncompressedSize_; --length) {
      const int64_t from = total_ - distance;
      PutByte(from < 0 ? 0 : history_[static_cast<size_t>(from) & (kHistory - 1)]);
    }
  }

  // Hands the rest of the output on and returns the complemented CRC-32.
  uint32_t Finish();
  // After an error: hands on what is buffered, without progress and without raising.
  void FinishQuietly() noexcept;

 private:
  void NeedBits(int n) {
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

  std::array<uint8_t, kOutputPiece> out_;  // only written bytes are read
  int outFill_ = 0;
  int64_t total_ = 0;   // bytes produced
  int64_t handed_ = 0;  // bytes handed on to the writer
  uint32_t crc_ = 0xFFFFFFFF;
  int lastProgress_ = 0;
  std::array<uint8_t, kHistory> history_;  // CopyBack checks for positions before 0
};

// The three decoders; each runs until the end of input or the uncompressed size.
void Unshrink(TVzUnzipHelper& h);
void Unreduce(TVzUnzipHelper& h, int factor);
void Explode(TVzUnzipHelper& h, int dictionarySize, int treeCount);

}  // namespace vantor
