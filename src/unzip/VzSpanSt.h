// The archive stream of a ZIP archive: one segment file of a possibly spanned set, read
// through a buffer.  When switching is allowed, reading past the end of the segment or
// seeking outside it asks the owner for another segment and goes on in that file; while
// switching is suspended (the segment holds the end record, so it is the last one) seeks are
// clamped into the segment and reads at its end return nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/FileStream.h"
#include "unzip/VzStream.h"

namespace vantor {

enum TVzMediaType { mtLocal, mtRemovable };

class TVzSpanStream : public TVzStream {
 public:
  // Opens fileName read-only.  Fails with "Full Path Required" (EVzException) unless the
  // name is absolute; open failures pass through as EFOpenError.
  TVzSpanStream(const std::string& fileName, TVzMediaType media);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

  const std::string& FileName() const { return fileName_; }
  TVzMediaType MediaType() const { return media_; }
  // The segment number this stream shows (0xFFFF until the owner knows it).
  int Segment = 0xFFFF;
  // How many times the stream moved to another segment by itself.
  int SwitchCount() const { return switchCount_; }
  bool SwitchingSuspended = false;

  // Asked for the file of another segment (the wanted segment number).  Returns the file
  // name to open; throws EVzUserAbort when the user aborts.
  std::function<std::string(int segment)> OnRequestSegment;

 private:
  void Open(const std::string& fileName);
  // Moves to segment `segment`; false when there is no owner to ask.
  bool SwitchTo(int segment);

  std::string fileName_;
  TVzMediaType media_;
  std::unique_ptr<sys::TFileStream> file_;
  int64_t size_ = 0;
  int64_t pos_ = 0;  // position inside the segment
  // Read buffer: bytes [bufStart_, bufStart_ + buffer_.size()) of the segment.
  std::vector<uint8_t> buffer_;
  int64_t bufStart_ = 0;
  int switchCount_ = 0;
  static constexpr int64_t kBufferSize = 64 * 1024;
};

}  // namespace vantor
