// Files opened by name on POSIX systems: TFileStream over a file descriptor.
#include "platform/sys/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantor::sys {

TFileStream::TFileStream(const std::string& fileName, Mode mode) : fileName_(fileName) {
  // Each mode sets close-on-exec. The read modes open an existing file read-only or read-write,
  // and fmCreate opens read-write, creating or truncating the file with 0666 less the umask.
  switch (mode) {
    case Mode::fmOpenRead:
      fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
      break;
    case Mode::fmOpenReadWrite:
      fd_ = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
      if (fd_ < 0)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
      break;
    case Mode::fmCreate:
      fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd_ < 0)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
      break;
  }
  // A read-only open can succeed on a directory, so the descriptor is checked here. A directory is
  // refused with the mode's error class and EISDIR's text.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    if (mode == Mode::fmCreate)
      throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(EISDIR));
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

// The member is marked closed before close runs, so a close that throws never leaves the
// descriptor for the destructor to close again.
void TFileStream::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw EInOutError(std::strerror(errno), errno);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  // Loops until count bytes arrive or the file ends, retrying on EINTR, so a return below count
  // means the end was reached.
  while (count > 0) {
    const ssize_t got = ::read(fd_, p, static_cast<size_t>(count));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(std::strerror(errno), errno);
    }
    if (got == 0) break;
    p += got;
    count -= got;
    total += got;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t total = 0;
  // Retries on EINTR; any other error ends the loop and returns the bytes written so far.
  while (count > 0) {
    const ssize_t put = ::write(fd_, p, static_cast<size_t>(count));
    if (put < 0) {
      if (errno == EINTR) continue;
      break;  // the caller's WriteBuffer turns a short write into "Stream write error"
    }
    p += put;
    count -= put;
    total += put;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t r = ::lseek(fd_, offset, whence);
  if (r < 0) throw EInOutError(std::strerror(errno), errno);
  return r;
}

// Asks fstat instead of seeking, so the file position stays where it is.
int64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw EInOutError(std::strerror(errno), errno);
  return st.st_size;
}

}  // namespace vantor::sys
