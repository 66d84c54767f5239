/*
 * Locks with flock on a descriptor of the directory itself; closing that descriptor releases the
 * lock.
 */
#include "platform/process/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace vantor::process {

TRunLock::TRunLock(const std::string& directory) : TRunLock(directory, false) {}

TRunLock::TRunLock(const std::string& directory, bool wait) {
  // O_CLOEXEC keeps the descriptor, and so the lock, from passing to started programs.
  fd_ = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int rc;
  do {
    rc = ::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Only EWOULDBLOCK counts as busy; any other failure leaves both Busy and Held false.
    busy_ = errno == EWOULDBLOCK;
    ::close(fd_);
    fd_ = -1;
  }
}

TRunLock::~TRunLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vantor::process
