// Bit input of the inflater: a 16 KB byte buffer filled from the source stream and a bit
// accumulator fed with 32-bit little-endian words, least significant bit first.
#pragma once

#include <cstdint>

#include "unzip/VzDfBase.h"
#include "unzip/VzStream.h"
#include "unzip/VzTypes.h"

namespace vantor {

class TVzDfInBitStream {
 public:
  static constexpr int kBufferSize = 16384;

  // progress may be null; it is only used when streamSize > 0.
  TVzDfInBitStream(TVzStream* source, int64_t streamSize, const TVzProgressCallback* progress);
  TVzDfInBitStream(const TVzDfInBitStream&) = delete;
  TVzDfInBitStream& operator=(const TVzDfInBitStream&) = delete;

  // Returns the next n bits (1..32) without consuming them; bits past the end of the data
  // read as zero.
  uint32_t PeekBits(int n);
  // Consumes n bits (1..32), at most as many as the last peek promised.
  void DiscardBits(int n);
  uint32_t ReadBit();
  uint32_t ReadBits(int n);  // 1..16
  // Drops the bits of the partly used byte.
  void AlignToByte() {
    const unsigned partial = Held & 7;
    Bits >>= partial;
    Held -= partial;
  }
  // Copies n whole bytes (byte-aligned only): first those still in the accumulator, then from
  // the buffer.  Never hands out zero-fill bytes as data.
  void ReadBuffer(uint8_t* dest, int64_t n);

  // Refills the buffer once fewer than 4 bytes are unread (ibsFillBuffer): the unread bytes
  // move to the front, the rest is read from the source, and at the end of the source the
  // buffer is padded with zero bytes to a multiple of 4.  Then progress is reported.
  // Returns whether the source delivered anything.
  bool FillBuffer();

  // Bits held that came from the source (the zero fill sits above them and is never
  // consumed).
  unsigned RealHeld() const { return Held - fillBits_; }
  // Fails with "no more compressed data" (naming the caller) unless n source bits are held.
  void Need(unsigned n, const char* cause) const {
    if (RealHeld() < n) VzDfFail(cause);
  }

  // Positions the source just behind the last byte whose bits were consumed.
  void Release();

  // Decoder state, public so that the block decoder can run its fast loop on local copies.
  // Invariant: bits of Bits above Held are zero, except inside the fast loop, which never
  // loads bytes beyond DataEnd.
  uint64_t Bits = 0;
  unsigned Held = 0;       // valid bits in Bits (0..63)
  const uint8_t* In;       // next unread byte of the buffer
  const uint8_t* InEnd;    // end of the buffer including the zero fill
  const uint8_t* DataEnd;  // end of the bytes that came from the source

 private:
  bool LoadWord();  // appends 32 bits if the buffer (after a refill) has a word; else false

  TVzStream* source_;
  int64_t streamSize_;
  const TVzProgressCallback* progress_;
  int64_t bytesRead_ = 0;
  unsigned fillBits_ = 0;  // zero-fill bits in the accumulator (the top ones)
  int peekCount_ = 0;
  uint8_t buffer_[kBufferSize];
};

}  // namespace vantor
