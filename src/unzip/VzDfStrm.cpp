#include "unzip/VzDfStrm.h"

#include <algorithm>

#include "unzip/VzLittleEndian.h"

namespace vantor {

TVzDfInBitStream::TVzDfInBitStream(TVzStream* source, int64_t streamSize,
                                   const TVzProgressCallback* progress)
    : In(buffer_),
      InEnd(buffer_),
      DataEnd(buffer_),
      source_(source),
      streamSize_(streamSize),
      progress_(progress) {
  if (source == nullptr)
    VzDfProgrammingError(
        "TVzDfInBitStream.Create: Cannot create a bit stream wrapping a nil stream");
  if (progress_ == nullptr || !*progress_ || streamSize_ <= 0) {
    progress_ = nullptr;
    streamSize_ = 0;
  }
}

bool TVzDfInBitStream::FillBuffer() {
  const int64_t unread = InEnd - In;
  if (unread > 3)
    VzDfProgrammingError("TVzDfInBitStream.ibsFillBuffer: the buffer should be almost empty");
  // Once a word was padded the source has ended: nothing may follow the zero fill (its bits
  // may still sit in the accumulator), so the source is not read again; unread source bytes
  // are padded anew.
  const bool ended = InEnd > DataEnd || fillBits_ > 0;
  const int64_t keep = std::max<int64_t>(0, DataEnd - In);
  std::memmove(buffer_, In, static_cast<size_t>(keep));
  const int64_t got = ended ? 0 : source_->Read(buffer_ + keep, kBufferSize - keep);
  const int64_t length = keep + std::max<int64_t>(0, got);
  In = buffer_;
  DataEnd = buffer_ + length;
  InEnd = DataEnd;
  if (got <= 0 && (length & 3) != 0) {
    const int64_t fill = 4 - (length & 3);
    std::memset(buffer_ + length, 0, static_cast<size_t>(fill));
    InEnd = DataEnd + fill;
  }
  if (got > 0) bytesRead_ += got;
  if (progress_ != nullptr && !ended) {
    // Percentage of the stream size read so far, rounded half to even, at most 100.
    const int64_t scaled = bytesRead_ * 100;
    int64_t percent = scaled / streamSize_;
    const int64_t twiceRest = 2 * (scaled % streamSize_);
    if (twiceRest > streamSize_ || (twiceRest == streamSize_ && (percent & 1) != 0)) ++percent;
    bool abort = false;
    (*progress_)(static_cast<int>(std::min<int64_t>(percent, 100)), abort);
    if (abort) throw EVzAbortProgress();
  }
  return got > 0;
}

bool TVzDfInBitStream::LoadWord() {
  // A source may deliver fewer than 4 bytes per read; at its end the zero fill completes
  // the last word.
  while (InEnd - In < 4) {
    if (!FillBuffer()) break;
  }
  if (InEnd - In < 4) return false;
  // The last word of the source may end in zero fill: those bits are peekable only.
  const int64_t real = DataEnd - In;
  if (real < 4) fillBits_ += static_cast<unsigned>(8 * (4 - std::max<int64_t>(real, 0)));
  Bits |= uint64_t{VzLoadLe32(In)} << Held;
  In += 4;
  Held += 32;
  return true;
}

uint32_t TVzDfInBitStream::PeekBits(int n) {
  if (n < 1 || n > 32)
    VzDfProgrammingError(
        "TVzDfInBitStream.PeekBits: count of bits must be between 1 and 32 inclusive");
  if (Held < static_cast<unsigned>(n)) LoadWord();
  peekCount_ = n;
  return static_cast<uint32_t>(Bits & ((uint64_t{1} << n) - 1));
}

void TVzDfInBitStream::DiscardBits(int n) {
  if (n < 1 || n > 32)
    VzDfFail("count of bits must be between 1 and 32 inclusive [TVzDfInBitStream.DiscardBits]");
  if (n > peekCount_)
    VzDfProgrammingError("TVzDfInBitStream.DiscardBits: discarding more bits than peeked");
  if (Held < static_cast<unsigned>(n)) LoadWord();
  Need(static_cast<unsigned>(n),
       "no more compressed data in stream [TVzDfInBitStream.DiscardBits]");
  Bits >>= n;
  Held -= n;
  peekCount_ -= n;
}

uint32_t TVzDfInBitStream::ReadBit() {
  if (Held < 1) LoadWord();
  Need(1, "no more compressed data in stream [TVzDfInBitStream.ReadBit]");
  const auto bit = static_cast<uint32_t>(Bits & 1);
  Bits >>= 1;
  Held -= 1;
  peekCount_ = 0;
  return bit;
}

uint32_t TVzDfInBitStream::ReadBits(int n) {
  if (n < 1 || n > 16)
    VzDfFail("count of bits must be between 1 and 16 inclusive [TVzDfInBitStream.ReadBits]");
  if (Held < static_cast<unsigned>(n)) LoadWord();
  Need(static_cast<unsigned>(n), "no more compressed data in stream [TVzDfInBitStream.ReadBits]");
  const auto value = static_cast<uint32_t>(Bits & ((1u << n) - 1));
  Bits >>= n;
  Held -= n;
  peekCount_ = 0;
  return value;
}

void TVzDfInBitStream::ReadBuffer(uint8_t* dest, int64_t n) {
  if ((Held & 7) != 0)
    VzDfProgrammingError(
        "TVzDfInBitStream.ReadBuffer. cannot read a buffer unless the stream is byte-aligned");
  peekCount_ = 0;
  while (n > 0 && RealHeld() >= 8) {
    *dest++ = static_cast<uint8_t>(Bits);
    Bits >>= 8;
    Held -= 8;
    --n;
  }
  if (n == 0) return;
  // What is left in the accumulator is zero fill: the source has ended.
  if (fillBits_ != 0) VzDfFail("no more compressed data in stream [TVzDfInBitStream.ReadBuffer]");
  Bits = 0;
  Held = 0;
  while (n > 0) {
    int64_t avail = DataEnd - In;
    if (avail <= 0) {
      FillBuffer();
      avail = DataEnd - In;
      if (avail <= 0) VzDfFail("no more compressed data in stream [TVzDfInBitStream.ReadBuffer]");
    }
    const int64_t take = std::min(avail, n);
    std::memcpy(dest, In, static_cast<size_t>(take));
    In += take;
    dest += take;
    n -= take;
  }
}

void TVzDfInBitStream::Release() {
  // Bytes not consumed: those of the buffer not yet loaded plus the whole source bytes still
  // in the accumulator.  Zero fill was never read from the source, so it does not count.
  const int64_t back = std::max<int64_t>(0, DataEnd - In) + RealHeld() / 8;
  if (back > 0) source_->Seek(-back, TSeekOrigin::soCurrent);
}

}  // namespace vantor
