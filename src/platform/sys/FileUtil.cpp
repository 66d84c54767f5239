/*
 * Saves whole files and downloads through a commit-or-discard output file, names the temporary
 * files that such writes use, and clears away those left by processes that died.
 * WriteFileReplacing and TReplacingFile both end the same way: they write, flush, fsync the
 * descriptor and only then commit. TemporaryPath and RemoveStaleTemporaries share one naming rule,
 * ".vz<pid>-<n>.part". TemporaryOwner reads the pid back out of such a name, and a kill probe then
 * decides whether that owner is gone. The existence and removal helpers use stat or lstat, and a
 * read-only file is never unlinked.
 */
#include "platform/sys/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
  // A failed sync throws before Commit is reached, so the earlier file at path is never replaced
  // by data that may not be on disk.
  if (::fsync(out.Handle()) != 0)
    throw EWriteError("Stream write error: " + std::string(std::strerror(errno)));
  out.Commit();
}

namespace {

constexpr char kTempPrefix[] = ".vz";
constexpr char kTempSuffix[] = ".part";

// The process id of a temporary file's name, or 0 when the name is not one of ours.
pid_t TemporaryOwner(const std::string& name) {
  // sizeof counts the terminating NUL, hence the minus one, which gives 3 and 5.
  const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
    return 0;
  const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
  const size_t dash = middle.find('-');
  // For ".vz1234-7.part" the middle is "1234-7" and dash is 4; "-7", "1234-" and a middle with no
  // dash are refused. A second dash fails the digit loop below, and at most nine pid digits are
  // allowed.
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() || dash > 9) return 0;
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
  // Nine digits stay below 10^9, so stol and the pid_t cast cannot overflow; a pid of 0 yields 0
  // and reads as "not ours".
  return static_cast<pid_t>(std::stol(middle.substr(0, dash)));
}

}  // namespace

std::string TemporaryPath(const std::string& dir) {
  // The counter is atomic, so two threads of one process never get the same name.
  static std::atomic<unsigned> counter{0};
  return dir + "/" + kTempPrefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
         kTempSuffix;
}

int RemoveStaleTemporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return 0;
  int removed = 0;
  const pid_t self = ::getpid();
  while (const dirent* e = ::readdir(d)) {
    const pid_t owner = TemporaryOwner(e->d_name);
    // This process's own files are still being written, so they are skipped.
    if (owner <= 0 || owner == self) continue;
    // Only a process that is certainly gone: EPERM means it runs under another user.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    // With AT_SYMLINK_NOFOLLOW a link that happens to carry such a name is judged as a link and
    // skipped; only regular files are unlinked.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

std::string TempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = (tmp && *tmp) ? tmp : "/tmp";
  // An empty TMPDIR falls back to "/tmp", so dir is never empty here; "/var/tmp" becomes
  // "/var/tmp/".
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
  // lstat judges a link itself rather than its target, and a name that is already missing counts
  // as removed.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return false;
  // Links are exempt because their own mode bits do not describe write permission.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

TReplacingFile::TReplacingFile(const std::string& path)
    : out_(std::make_unique<TVzOutputFile>(path)) {}

TReplacingFile::~TReplacingFile() = default;

void TReplacingFile::WriteOut(const char* data, size_t size) {
  while (size > 0) {
    // write may accept fewer bytes than asked, so the loop advances by what was taken; EINTR is
    // retried rather than reported.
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
  // With 200K already buffered, a 100K piece first writes out those 200K and then buffers the
  // 100K; a 300K piece writes out the buffer and then goes out directly.
  if (buffer_.size() + size > kChunk) {
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  if (size >= kChunk) {
    WriteOut(p, size);
    return;
  }
  // Reserving the full chunk once keeps later appends from reallocating.
  if (buffer_.capacity() < kChunk) buffer_.reserve(kChunk);
  buffer_.append(p, size);
}

void TReplacingFile::Commit() {
  // The rest of the buffer must reach the descriptor before the sync; with an empty buffer this
  // writes nothing.
  WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  out_->Flush();
  if (::fsync(out_->Handle()) != 0)
    throw EWriteError("Stream write error: " + std::string(std::strerror(errno)));
  out_->Commit();
}

}  // namespace vantor::sys
