// A file opened by name as a seekable stream.
#pragma once

#include <string>

#include "platform/sys/Stream.h"

namespace vantor::sys {

// Open failures raise EFOpenError, create failures EFCreateError, each with the system's
// text; failing reads, seeks and size queries raise EInOutError.
class TFileStream : public TStream {
 public:
  enum class Mode { fmOpenRead, fmOpenReadWrite, fmCreate };
  TFileStream(const std::string& fileName, Mode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  const std::string& FileName() const { return fileName_; }
  // Closes the file; a failing close raises EInOutError.  The destructor closes quietly.
  void Close();

 private:
  std::string fileName_;
  int fd_ = -1;  // the descriptor (on Windows, the handle as HandleToLong gives it)
};

}  // namespace vantor::sys
