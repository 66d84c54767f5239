// One run at a time: an exclusive advisory lock on a directory (flock), held while the object
// lives and released by the system when the process ends, however it ends.
#pragma once

#include <string>

namespace vantor::process {

class TRunLock {
 public:
  // Tries once, without waiting, to lock the directory.
  explicit TRunLock(const std::string& directory);
  ~TRunLock();
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;

  // Another holder has the lock.  A directory that cannot be opened or locked for any other
  // reason does not count as busy: the lock must never stop a run that is alone.
  bool Busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
};

}  // namespace vantor::process
