#include "unzip/VzDfOutW.h"

#include <algorithm>
#include <cstring>

#include "unzip/VzCrc32.h"

namespace vantor {

namespace {

// The window memory of the last inflate of each kind, kept per thread for the next one: an
// archive of many small members would otherwise get (and with some allocators map and fault
// in anew) 160 KB or 260 KB per member.  Nothing is read from it before it is written.
thread_local std::unique_ptr<uint8_t[]> tSpareWindow[2];

}  // namespace

TVzDfOutputWindow::TVzDfOutputWindow(TVzStream* dest, bool testOnly, int64_t partSize, bool adler32,
                                     bool deflate64)
    : dest_(dest),
      testOnly_(testOnly),
      adler32_(adler32),
      history_(deflate64 ? kHistory64 : kHistory),
      partSize_(partSize),
      check_(adler32 ? 1u : 0xFFFFFFFFu) {
  const int64_t size = deflate64 ? kSize64 : kSize;
  std::unique_ptr<uint8_t[]>& spare = tSpareWindow[deflate64 ? 1 : 0];
  if (spare)
    buffer_ = std::move(spare);
  else
    buffer_.reset(new uint8_t[static_cast<size_t>(size + kSlack)]);
  Start = buffer_.get();
  Cur = Start;
  WritePoint = Start + (deflate64 ? kWritePoint64 : kWritePoint);
  SetLimit();
}

TVzDfOutputWindow::~TVzDfOutputWindow() {
  std::unique_ptr<uint8_t[]>& spare = tSpareWindow[history_ == kHistory64 ? 1 : 0];
  if (!spare) spare = std::move(buffer_);
}

void TVzDfOutputWindow::SetLimit() {
  Limit = WritePoint;
  if (partSize_ > 0 && partSize_ - written_ < WritePoint - Start)
    Limit = Start + (partSize_ - written_);
}

void TVzDfOutputWindow::Emit(const uint8_t* from, int64_t n) {
  if (n <= 0) return;
  check_ = adler32_ ? VzAdler32Update(check_, from, static_cast<size_t>(n))
                    : VzCrc32Update(check_, from, static_cast<size_t>(n));
  if (!testOnly_) dest_->WriteBuffer(from, n);
  written_ += n;
}

void TVzDfOutputWindow::Service() {
  if (partSize_ > 0 && Produced() >= partSize_) {
    // A copy may have run past the part size; what lies beyond it is not output.
    Cur = Start + (partSize_ - written_);
    throw EVzPartSizedInflate();
  }
  if (Cur >= WritePoint) {
    // Every whole piece below the history goes (a Deflate64 copy can end almost 64 KB above
    // the write point, so that may be more than four); then the rest moves down.
    const int64_t out = (Cur - Start - history_) / kPiece * kPiece;
    int64_t done = 0;
    // The pieces written leave the window even when a later one fails to be written, so
    // that the flush after the error does not write them twice.
    auto drop = [&] {
      std::memmove(Start, Start + done, static_cast<size_t>(Cur - Start - done));
      Cur -= done;
    };
    try {
      while (done < out) {
        Emit(Start + done, kPiece);
        done += kPiece;
      }
    } catch (...) {
      drop();
      throw;
    }
    drop();
  }
  SetLimit();
}

void TVzDfOutputWindow::Flush() {
  const int64_t n = Cur - Start;
  // Clear the window first so that a failing write is not repeated by a later flush.
  Cur = Start;
  for (int64_t at = 0; at < n; at += kPiece) Emit(Start + at, std::min(kPiece, n - at));
  SetLimit();
}

uint32_t TVzDfOutputWindow::Checksum() {
  Flush();
  return adler32_ ? check_ : ~check_;
}

}  // namespace vantor
