// The commit-or-discard output file on POSIX systems.
#include "platform/sys/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/sys/FileUtil.h"

namespace vantor::sys {

namespace {

std::string TargetDirectory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mktime looks at the zone file's status on every call (a stat of /etc/localtime); the
// members of an archive mostly share few hours, so the start of the last hour asked for is
// kept.  An hour that holds a change of the clock (not 3600 seconds from its start to the
// next hour's) is always handed to mktime whole.
std::time_t MakeLocalTime(const TLocalTime& when) {
  struct THourStart {
    std::string Zone;  // TZ as it was (a change of it starts afresh)
    int Year = -1, Month = 0, Day = 0, Hour = 0;
    std::time_t Start = -1;
    bool Plain = false;
  };
  thread_local THourStart last;
  const char* tz = std::getenv("TZ");
  const std::string zone = tz ? std::string("=") + tz : std::string();
  auto make = [&when](int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = when.Year - 1900;
    tm.tm_mon = when.Month - 1;
    tm.tm_mday = when.Day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  };
  if (last.Zone != zone || last.Year != when.Year || last.Month != when.Month ||
      last.Day != when.Day || last.Hour != when.Hour) {
    last = {zone, when.Year, when.Month, when.Day, when.Hour, make(when.Hour, 0, 0), false};
    const std::time_t next = make(when.Hour + 1, 0, 0);
    last.Plain = last.Start != static_cast<std::time_t>(-1) && next - last.Start == 3600;
  }
  if (!last.Plain) return make(when.Hour, when.Minute, when.Second);
  return last.Start + when.Minute * 60 + when.Second;
}

[[noreturn]] void CreateFailed(const std::string& target, int err) {
  throw EFCreateError("Cannot create file \"" + target + "\". " + std::strerror(err));
}

[[noreturn]] void WriteFailed(int err) {
  throw EWriteError("Stream write error: " + std::string(std::strerror(err)));
}

}  // namespace

bool& TOutputFile::UnnamedTemporaries() {
  // Linking an unnamed file goes through /proc/self/fd (linkat with AT_EMPTY_PATH needs a
  // privilege); without /proc the named fallback is used from the start.
  static bool use = ::access("/proc/self/fd", X_OK) == 0;
  return use;
}

TOutputFile::TOutputFile(const std::string& target, bool targetMissing) : target_(target) {
  // The target itself is looked at, never what a link at its place points to: committing
  // replaces the link, so nothing outside the directory is ever written through one.  (A
  // target seen missing through its links is nothing or a link to nothing: neither is
  // refused nor replaced as a file here.)
  struct stat st {};
  if (!targetMissing && ::lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) CreateFailed(target, EISDIR);
    if (S_ISREG(st.st_mode)) {
      // A file its owner may not write counts as read-only and cannot be replaced.
      if ((st.st_mode & S_IWUSR) == 0) CreateFailed(target, EACCES);
      replacing_ = true;
    }
  }
  dir_ = TargetDirectory(target);
  RemoveStaleTemporariesOnce(dir_);
  if (UnnamedTemporaries()) {
    // An unnamed file in the target's directory: a process killed while writing leaves
    // nothing behind.  It gets a name only in Commit.
    fd_ = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      CreateFailed(target, errno);
  }
  if (fd_ < 0) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp_ = TemporaryPath(dir_);
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) break;
      temp_.clear();
      if (errno != EEXIST) CreateFailed(target, errno);
    }
    if (fd_ < 0) CreateFailed(target, EEXIST);
  }
  // A replacement keeps the permissions of the file it replaces (without set-id bits); a
  // new file has the usual mode (0666 less the umask).
  if (replacing_) ::fchmod(fd_, st.st_mode & 0777);
}

TOutputFile::~TOutputFile() {
  Discard();
}

void TOutputFile::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  buffer_.clear();
}

int64_t TOutputFile::Read(void*, int64_t) {
  return 0;
}

void TOutputFile::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw EWriteError("Stream write error");
    }
    done += static_cast<size_t>(put);
  }
  written_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
}

int64_t TOutputFile::Write(const void* buffer, int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  const auto* p = static_cast<const char*>(buffer);
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  if (buffer_.size() + static_cast<size_t>(count) > kBufferSize) Flush();
  if (static_cast<size_t>(count) >= kBufferSize) {
    // Large pieces go straight to the file.
    int64_t done = 0;
    while (done < count) {
      const ssize_t put = ::write(fd_, p + done, static_cast<size_t>(count - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        written_ += done;
        return done;
      }
      done += put;
    }
    written_ += count;
    return count;
  }
  buffer_.append(p, static_cast<size_t>(count));
  return count;
}

int64_t TOutputFile::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t here = written_ + static_cast<int64_t>(buffer_.size());
  if (offset == 0 && origin != TSeekOrigin::soBeginning) return here;
  Flush();
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t r = ::lseek(fd_, offset, whence);
  if (r < 0) throw EInOutError(std::strerror(errno), errno);
  written_ = r;
  return r;
}

int64_t TOutputFile::Size() {
  Flush();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw EInOutError(std::strerror(errno), errno);
  return st.st_size;
}

void TOutputFile::WriteThrough(const void* data, size_t size) {
  Flush();
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd_, p, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      WriteFailed(errno);
    }
    p += put;
    size -= static_cast<size_t>(put);
    written_ += put;
  }
}

void TOutputFile::Sync() {
  Flush();
  if (::fsync(fd_) != 0) WriteFailed(errno);
}

bool TOutputFile::SetTime(const TLocalTime& when) {
  if (when.Month < 1 || when.Month > 12 || when.Day < 1 || when.Day > 31 || when.Hour > 23 ||
      when.Minute > 59 || when.Second > 59 || when.Year < 1900)
    return false;
  Flush();
  const std::time_t t = MakeLocalTime(when);
  if (t == static_cast<std::time_t>(-1)) return false;
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  return ::futimens(fd_, times) == 0;
}

bool TOutputFile::SetReadOnly(bool readOnly) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (readOnly)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return ::fchmod(fd_, mode) == 0;
}

void TOutputFile::Commit() {
  Flush();
  if (temp_.empty()) {
    // A new file gets its final name at once: linking never replaces a file, so nothing
    // is lost when one appeared there meanwhile; that one is replaced as any earlier file.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (!replacing_ &&
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) {
        // The data may not have reached the file: the name goes again.
        const int err = errno;
        ::unlink(target_.c_str());
        throw EInOutError(std::strerror(err), err);
      }
      return;
    }
    // An earlier file is replaced by a rename, so the unnamed file is named first.
    for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
      std::string name = TemporaryPath(dir_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        temp_ = std::move(name);
      else if (errno != EEXIST)
        break;
    }
    if (temp_.empty()) {
      const int err = errno;
      Discard();
      throw EInOutError(std::strerror(err), err);
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    Discard();
    throw EInOutError(std::strerror(err), err);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Discard();
    throw EInOutError(std::strerror(err), err);
  }
  temp_.clear();
}

}  // namespace vantor::sys
