// Seekable byte streams (read, write, seek from start, current position or end, size) and
// the errors that streams and files of the platform raise.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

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

}  // namespace vantor

namespace vantor::sys {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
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
  int64_t CopyFrom(TStream& source, int64_t count);
};

}  // namespace vantor::sys
