// Seekable byte streams of the extraction engine (read, write, seek from start, current
// or end, position, size) and the platform errors that streams and files raise.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantor {

// Errors of the platform's file and stream layer.  The extraction loop classifies them:
// EInOutError carries a system error code; the others carry none.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EFOpenError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& message, int errorCode)
      : std::runtime_error(message), ErrorCode(errorCode) {}
  int ErrorCode;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TVzStream {
 public:
  virtual ~TVzStream() = default;
  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Reads exactly count bytes; false when the stream ends (or fails to give data) first.
  bool ReadFully(void* buffer, int64_t count);
  // Whole-buffer forms: a short read raises EReadError ("Stream read error"), a short write
  // EWriteError ("Stream write error").
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes (all remaining when count is 0) from source; returns bytes copied.
  int64_t CopyFrom(TVzStream& source, int64_t count);
};

// A growable stream in memory.
class TVzMemoryStream : public TVzStream {
 public:
  TVzMemoryStream() = default;
  explicit TVzMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t>& Data() { return data_; }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// A file opened by name.  Open failures raise EFOpenError, create failures EFCreateError,
// each with the system's text.
class TVzFileStream : public TVzStream {
 public:
  enum class Mode { fmOpenRead, fmOpenReadWrite, fmCreate };
  TVzFileStream(const std::string& fileName, Mode mode);
  ~TVzFileStream() override;
  TVzFileStream(const TVzFileStream&) = delete;
  TVzFileStream& operator=(const TVzFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  int Handle() const { return fd_; }
  const std::string& FileName() const { return fileName_; }
  // Closes the file; a failing close raises EInOutError.  The destructor closes quietly.
  void Close();

 private:
  std::string fileName_;
  int fd_ = -1;
};

// A stream that counts what is written and keeps nothing (test-only decoding).
class TVzBitBucketStream : public TVzStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    size_ += count;
    pos_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

 private:
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

}  // namespace vantor
