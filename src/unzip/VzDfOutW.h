// Output window of the inflater: the history that copies refer to and, at the same time, the
// output not yet written.  Bytes leave the window only in 32 KB pieces (checksummed, then
// written or, in test-only mode, counted) when the write point is reached, and once more at
// the end.
#pragma once

#include <cstdint>
#include <memory>

#include "unzip/VzDfBase.h"
#include "unzip/VzStream.h"

namespace vantor {

class TVzDfOutputWindow {
 public:
  // The window sizes.  Output leaves in pieces of 32 KB.  A slide writes out every whole
  // piece that lies more than the farthest distance of the format (32 KB in Deflate, 64 KB in
  // Deflate64) behind the pointer and moves the rest down; the write point leaves room for
  // four pieces above that history, so the bytes moved per slide (the history) are a quarter
  // of the bytes written.  Above the write point there is room for the longest single copy
  // started just below it.
  static constexpr int64_t kPiece = 32768;
  static constexpr int64_t kHistory = kVzDfMaxDistance;
  static constexpr int64_t kHistory64 = kVzDfMaxDistance64;
  static constexpr int64_t kWritePoint = kHistory + 4 * kPiece;
  static constexpr int64_t kWritePoint64 = kHistory64 + 4 * kPiece;
  static constexpr int64_t kSize = kWritePoint + kVzDfMaxMatch;
  static constexpr int64_t kSize64 = kWritePoint64 + kVzDfMaxMatch64;
  // Scratch bytes past the end: the fast copy moves 16 bytes at a time, at least 32, and may
  // run up to 31 bytes beyond the end of a copy; nothing there is ever written out.
  static constexpr int64_t kSlack = 64;

  TVzDfOutputWindow(TVzStream* dest, bool testOnly, int64_t partSize, bool adler32, bool deflate64);
  ~TVzDfOutputWindow();
  TVzDfOutputWindow(const TVzDfOutputWindow&) = delete;
  TVzDfOutputWindow& operator=(const TVzDfOutputWindow&) = delete;

  // Called once Cur >= Limit: stops at the part size (EVzPartSizedInflate, holding exactly
  // the part size) or slides the window.  Afterwards Cur < Limit.
  void Service();
  // Writes out everything still held (also used after an error).
  void Flush();
  // Flushes and returns the checksum: CRC-32 complemented, or Adler-32 as it is.
  uint32_t Checksum();
  // Bytes produced so far (written, counted or held).
  int64_t Produced() const { return written_ + (Cur - Start); }

  uint8_t* Start;       // first byte held (the oldest history)
  uint8_t* Cur;         // next byte to produce
  uint8_t* WritePoint;  // a slide happens once Cur reaches it
  uint8_t* Limit;       // the earlier of the write point and the part-size point

 private:
  void Emit(const uint8_t* from, int64_t n);  // checksums and writes (or counts) n bytes
  void SetLimit();

  std::unique_ptr<uint8_t[]> buffer_;
  TVzStream* dest_;
  bool testOnly_;
  bool adler32_;
  int64_t history_;
  int64_t partSize_;
  int64_t written_ = 0;
  uint32_t check_;
};

}  // namespace vantor
