#include "unzip/VzStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantor {

int64_t TVzStream::Size() {
  const int64_t here = Seek(0, TSeekOrigin::soCurrent);
  const int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return end;
}

bool TVzStream::ReadFully(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t got = Read(p, count);
    if (got <= 0) return false;
    p += got;
    count -= got;
  }
  return true;
}

void TVzStream::ReadBuffer(void* buffer, int64_t count) {
  if (!ReadFully(buffer, count)) throw EReadError("Stream read error");
}

void TVzStream::WriteBuffer(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int64_t put = Write(p, count);
    if (put <= 0) throw EWriteError("Stream write error");
    p += put;
    count -= put;
  }
}

int64_t TVzStream::CopyFrom(TVzStream& source, int64_t count) {
  std::vector<uint8_t> buf(64 * 1024);
  int64_t copied = 0;
  const bool all = count == 0;
  while (all || copied < count) {
    const int64_t want =
        all ? static_cast<int64_t>(buf.size()) : std::min<int64_t>(buf.size(), count - copied);
    const int64_t got = source.Read(buf.data(), want);
    if (got <= 0) {
      if (all) break;
      throw EReadError("Stream read error");
    }
    WriteBuffer(buf.data(), got);
    copied += got;
  }
  return copied;
}

// ---- memory ----

int64_t TVzMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  if (count <= 0 || pos_ >= size) return 0;
  const int64_t n = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TVzMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto end = static_cast<size_t>(pos_ + count);
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TVzMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = pos_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

// ---- bit bucket ----

int64_t TVzBitBucketStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = pos_;
  if (origin == TSeekOrigin::soEnd) base = size_;
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

// ---- file ----

TVzFileStream::TVzFileStream(const std::string& fileName, Mode mode) : fileName_(fileName) {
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
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    if (mode == Mode::fmCreate)
      throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(EISDIR));
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
  }
}

TVzFileStream::~TVzFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

void TVzFileStream::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw EInOutError(std::strerror(errno), errno);
}

int64_t TVzFileStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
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

int64_t TVzFileStream::Write(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t total = 0;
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

int64_t TVzFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t r = ::lseek(fd_, offset, whence);
  if (r < 0) throw EInOutError(std::strerror(errno), errno);
  return r;
}

int64_t TVzFileStream::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw EInOutError(std::strerror(errno), errno);
  return st.st_size;
}

}  // namespace vantor
