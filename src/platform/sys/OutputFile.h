// The output file that is committed only when complete.
#pragma once

#include <cstddef>
#include <string>

#include "platform/sys/LocalTime.h"
#include "platform/sys/Stream.h"

namespace vantor::sys {

// An output file written as an unnamed file in the target's directory (where the file
// system allows it, else under a temporary name there) that replaces the target only by
// Commit.  Destroying it uncommitted removes it, so a failed write never leaves a partial
// file and never disturbs an older file of that name, and a killed process leaves nothing
// (or, without unnamed files, a temporary file that RemoveStaleTemporaries clears; on
// Windows the temporary file is marked for deletion until Commit, and the system removes it
// when the process ends).
// Commit replaces a symbolic link at the target's place, never the file it points to.  A
// replacement keeps the permission bits of the file it replaces.  Creating fails
// (EFCreateError) when the target is a directory or a file its owner may not write, as
// replacing a read-only file fails on Windows.
class TOutputFile : public TStream {
 public:
  // targetMissing: the caller has just seen nothing at target (PathKind gave pkMissing), so
  // it is not looked at again.  Should a file appear there meanwhile, Commit still replaces
  // it only by a complete file.
  explicit TOutputFile(const std::string& target, bool targetMissing = false);
  ~TOutputFile() override;
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

  // Writes out what is buffered (raises EWriteError when the disk refuses it).
  void Flush();
  // Writes data to the file at once, behind what is buffered; raises EWriteError with the
  // system's text when the disk refuses it.
  void WriteThrough(const void* data, size_t size);
  // Flushes and makes the contents durable on the disk; raises EWriteError with the
  // system's text.
  void Sync();
  // Sets the modification (and access) time; false when the time is no calendar time or
  // the system refuses it.  Flushes first, so later buffered data cannot change it.
  bool SetTime(const TLocalTime& when);
  // Takes the write permission away (read-only) or gives the owner's write permission back.
  bool SetReadOnly(bool readOnly);
  // Flushes, closes and renames the file over the target.
  void Commit();
  // Removes the temporary file now.
  void Discard() noexcept;
  const std::string& Target() const { return target_; }

  // Whether unnamed files are tried at all (tests switch it off to exercise the fallback).
  static bool& UnnamedTemporaries();

 private:
  std::string target_;
  std::string dir_;
  std::string temp_;        // the temporary name; empty while the file is unnamed
  int fd_ = -1;             // the descriptor (on Windows, the handle as HandleToLong gives it)
  int64_t written_ = 0;     // bytes handed to the file
  bool replacing_ = false;  // a regular file was at the target when this one was made
  std::string buffer_;
  static constexpr size_t kBufferSize = 256 * 1024;
};

}  // namespace vantor::sys
