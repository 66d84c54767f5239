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

}  // namespace vantor::sys
