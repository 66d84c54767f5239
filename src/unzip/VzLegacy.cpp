// The frame around the old-method decoders (shrunk, reduced, imploded).
//
// Input: the compressed bytes are read in blocks of at most 4 KB and never beyond the
// member's compressed size, so a decoder that runs on cannot read the next member; an
// encrypted block is decrypted as it arrives.  Running out of compressed bytes is not an
// error here: the end-of-input flag is set and the decoder stops, so data shorter than
// announced ends quietly and the caller's CRC check decides.  A read that returns nothing
// while compressed bytes remain means the archive itself is shorter than its directory
// says (code 29) - or, on a spanned set, that the member goes on in the next segment.
//
// Output: bytes collect in a 32 KB piece that is written, checksummed and reported as
// progress when full and when the uncompressed size is reached.  Every decoder stops at the
// uncompressed size, so corrupt data can never make a member longer than announced.
//
// Reading back: the reduced and imploded formats copy earlier output.  Instead of moving the
// writer back for every copied byte, the frame produces into one buffer that keeps the last
// 8 KB handed on in front of the piece being filled (copies reach 8 KB back at most) and
// copies within it; positions before the start of output read the zeros the buffer starts
// with, which old PKZIP implode streams rely on.  The writer of these methods is
// still a sliding window stream over the caller's stream, so the output leaves in the same
// order and chunks as before and memory stays bounded whatever the member's size.
#include "unzip/VzLegacy.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "unzip/VzConst.h"
#include "unzip/VzCrc32.h"
#include "unzip/VzLegacyFrame.h"
#include "unzip/VzSWStm.h"

namespace vantor {

TVzUnzipHelper::TVzUnzipHelper(TVzStream* archive, TVzStream* writer, const TVzLegacyMember& member,
                               TVzZDecoder* decoder, int64_t bytesToRead)
    : archive_(archive),
      writer_(writer),
      member_(member),
      decoder_(decoder),
      bytesLeft_(std::max<int64_t>(0, bytesToRead)),
      uncompressedSize_(std::max<int64_t>(0, member.UncompressedSize)) {
  std::memset(buf_.data(), 0, kMaxDistance);  // the history before the first byte
  SetLimit();
}

bool TVzUnzipHelper::ReadBlock() {
  if (bytesLeft_ <= 0) return false;
  const int64_t want = std::min<int64_t>(kInputBlock, bytesLeft_);
  int64_t got = archive_->Read(inBuf_.data(), want);
  if (got <= 0 && member_.OpenNextSegment) {
    // The member goes on in the next segment of a spanned set.  A segment that gives
    // nothing at all would make this loop for ever, so it counts as a read error.
    archive_ = member_.OpenNextSegment();
    if (archive_ == nullptr) throw EVzReadError();
    got = archive_->Read(inBuf_.data(), want);
  }
  if (got <= 0) throw EVzReadError();
  if (decoder_ != nullptr) decoder_->Decrypt(inBuf_.data(), static_cast<size_t>(got));
  bytesLeft_ -= got;
  inFill_ = static_cast<int>(got);
  inPos_ = 0;
  return true;
}

void TVzUnzipHelper::HandOn() {
  const int fill = pos_ - kMaxDistance;
  if (fill > 0) {
    const uint8_t* piece = buf_.data() + kMaxDistance;
    writer_->WriteBuffer(piece, fill);
    crc_ = VzCrc32Update(crc_, piece, static_cast<size_t>(fill));
    handed_ += fill;
    // The last kMaxDistance bytes produced become the history.
    std::memmove(buf_.data(), buf_.data() + fill, kMaxDistance);
    pos_ = kMaxDistance;
  }
  SetLimit();
  if (fill <= 0) return;
  const int percent = VzPercentage(handed_, uncompressedSize_);
  if (percent == lastProgress_) return;
  lastProgress_ = percent;
  if (member_.OnProgress) {
    bool abort = false;
    member_.OnProgress(percent, abort);
    if (abort) throw EVzUserAbort();
  }
}

uint32_t TVzUnzipHelper::Finish() {
  HandOn();
  return ~crc_;
}

void TVzUnzipHelper::FinishQuietly() noexcept {
  try {
    if (pos_ > kMaxDistance) writer_->WriteBuffer(buf_.data() + kMaxDistance, pos_ - kMaxDistance);
  } catch (...) {
    // The error that ended the decoding is the one to report.
  }
  pos_ = kMaxDistance;
}

uint32_t DecodeLegacyMember(TVzStream* archive, TVzStream* output, const TVzLegacyMember& member,
                            TVzZDecoder* decoder) {
  if (archive == nullptr || output == nullptr) throw EVzBadStream();
  // The method is checked before the password, so nobody is asked for a password of a
  // member that cannot be decoded anyway.
  if (member.Method < 1 || member.Method > 6) throw EVzZipInvalidMethod();

  int64_t bytesToRead = member.CompressedSize;
  if (decoder != nullptr) {
    decoder->VerifyHeader();
    bytesToRead -= 12;
  }

  // Methods 2 to 6 copy earlier output and write through a sliding window; shrunk data
  // never looks back and goes straight to the caller's stream.
  std::unique_ptr<TvzSlidingWindowStream> window;
  if (member.Method >= 2) window = std::make_unique<TvzSlidingWindowStream>(output);
  TVzStream* writer = window ? window.get() : output;

  // The helper holds 44 KB of buffers; keep it off the stack.
  auto helper = std::make_unique<TVzUnzipHelper>(archive, writer, member, decoder, bytesToRead);
  try {
    switch (member.Method) {
      case 1:
        Unshrink(*helper);
        break;
      case 6:
        Explode(*helper, member.DictionarySize, member.TreeCount);
        break;
      default:
        Unreduce(*helper, member.Method - 1);
        break;
    }
    const uint32_t crc = helper->Finish();
    if (window) window->Flush();
    return crc;
  } catch (...) {
    helper->FinishQuietly();
    // The window's destructor writes out what it still holds.
    throw;
  }
}

}  // namespace vantor
