#include "platform/sys/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "unzip/VzStream.h"
#include "unzip/VzUtils.h"

namespace vantor::sys {

void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& data) {
  // The same commit-or-discard file that extracted members go through; the data is also
  // synced to disk before the rename, since it is the whole result of a transfer.
  TVzOutputFile out(path);
  out.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  out.Flush();
  if (::fsync(out.Handle()) != 0)
    throw EWriteError("Stream write error: " + std::string(std::strerror(errno)));
  out.Commit();
}

std::string TempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = (tmp && *tmp) ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return false;
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

TReplacingFile::TReplacingFile(const std::string& path)
    : out_(std::make_unique<TVzOutputFile>(path)) {}

TReplacingFile::~TReplacingFile() = default;

void TReplacingFile::WriteOut(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(out_->Handle(), data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw EWriteError("Stream write error: " + std::string(std::strerror(errno)));
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
}

void TReplacingFile::Write(const void* data, size_t size) {
  // Pieces are gathered into writes of a quarter megabyte; the file never holds more.
  constexpr size_t kChunk = 256 * 1024;
  const char* p = static_cast<const char*>(data);
  if (buffer_.size() + size > kChunk) {
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  if (size >= kChunk) {
    WriteOut(p, size);
    return;
  }
  if (buffer_.capacity() < kChunk) buffer_.reserve(kChunk);
  buffer_.append(p, size);
}

void TReplacingFile::Commit() {
  WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  out_->Flush();
  if (::fsync(out_->Handle()) != 0)
    throw EWriteError("Stream write error: " + std::string(std::strerror(errno)));
  out_->Commit();
}

}  // namespace vantor::sys
