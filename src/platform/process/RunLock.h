// One run at a time: an exclusive advisory lock on a directory (flock), held while the object
// lives and released by the system when the process ends, however it ends.
#pragma once

#include <string>

namespace vantor::process {

class TRunLock {
 public:
  // Tries once, without waiting, to lock the directory.
  explicit TRunLock(const std::string& directory);
  // With wait set, waits until the directory is free instead (one unpacking into a directory
  // waits for the one before it).  No file is added to the directory.
  TRunLock(const std::string& directory, bool wait);
  ~TRunLock();
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;

  // Another holder has the lock.  A directory that cannot be opened or locked for any other
  // reason does not count as busy: the lock must never stop a run that is alone.
  bool Busy() const { return busy_; }
  // This object holds the lock.
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool busy_ = false;
};

}  // namespace vantor::process
