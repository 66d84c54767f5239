#include "unzip/VzSpanSt.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/Paths.h"
#include "unzip/VzExcept.h"

namespace vantor {

TVzSpanStream::TVzSpanStream(const std::string& fileName, TVzMediaType media) : media_(media) {
  if (!sys::IsFullPath(fileName)) throw EVzException("Full Path Required");
  Open(fileName);
}

void TVzSpanStream::Open(const std::string& fileName) {
  auto file = std::make_unique<sys::TFileStream>(fileName, sys::TFileStream::Mode::fmOpenRead);
  size_ = file->Size();
  file_ = std::move(file);
  fileName_ = fileName;
  pos_ = 0;
  buffer_.clear();
  bufStart_ = 0;
}

bool TVzSpanStream::SwitchTo(int segment) {
  if (!OnRequestSegment || segment < 0) return false;
  if (media_ == mtRemovable) {
    // The user swaps disks while asked: no file of the drive stays open across the question
    // (Windows would keep the disk taken out, or read the one put in through a stale file).
    // Should the question end the work, the stream reads nothing more.
    file_.reset();
    buffer_.clear();
  }
  const std::string name = OnRequestSegment(segment);
  Open(name);
  Segment = segment;
  ++switchCount_;
  return true;
}

int64_t TVzSpanStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && file_) {
    if (pos_ >= size_) {
      // At the very end of the segment: the next one continues the data.
      if (SwitchingSuspended || !SwitchTo(Segment + 1)) break;
      continue;
    }
    const int64_t bufEnd = bufStart_ + static_cast<int64_t>(buffer_.size());
    if (pos_ >= bufStart_ && pos_ < bufEnd) {
      const int64_t n = std::min(count - done, bufEnd - pos_);
      std::memcpy(out + done, buffer_.data() + (pos_ - bufStart_), static_cast<size_t>(n));
      pos_ += n;
      done += n;
      continue;
    }
    file_->Seek(pos_, TSeekOrigin::soBeginning);
    const int64_t want = count - done;
    if (want >= kBufferSize) {
      // Large reads bypass the buffer.
      const int64_t got = file_->Read(out + done, std::min(want, size_ - pos_));
      if (got <= 0) {
        size_ = pos_;  // the file shrank under us
        continue;
      }
      pos_ += got;
      done += got;
      continue;
    }
    buffer_.resize(static_cast<size_t>(std::min(kBufferSize, size_ - pos_)));
    const int64_t got = file_->Read(buffer_.data(), static_cast<int64_t>(buffer_.size()));
    buffer_.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    bufStart_ = pos_;
    if (got <= 0) size_ = pos_;
  }
  return done;
}

int64_t TVzSpanStream::Write(const void*, int64_t) {
  return 0;
}

int64_t TVzSpanStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target += pos_;
  if (origin == TSeekOrigin::soEnd) target += size_;
  if (!SwitchingSuspended) {
    // Outside the segment: the neighbouring segment holds that position.
    if (target > size_) {
      const int64_t past = target - size_;
      if (SwitchTo(Segment + 1)) target = past;
    } else if (target < 0) {
      if (SwitchTo(Segment - 1)) target += size_;
    }
  }
  pos_ = std::clamp<int64_t>(target, 0, size_);
  return pos_;
}

}  // namespace vantor
