// File and directory helpers on POSIX systems.
#include "platform/sys/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <unordered_set>

namespace vantor::sys {

namespace {

constexpr char kTempPrefix[] = ".vz";
constexpr char kTempSuffix[] = ".part";

// The process id of a temporary file's name, or 0 when the name is not one of ours.
pid_t TemporaryOwner(const std::string& name) {
  const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
    return 0;
  const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() || dash > 9) return 0;
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
  return static_cast<pid_t>(std::stol(middle.substr(0, dash)));
}

// Directories whose stale temporary files this process removed, or which it created itself.
struct TClearedDirectories {
  std::mutex Mutex;
  std::unordered_set<std::string> Names;
  // True when dir was not in the set before.
  bool Add(const std::string& dir) {
    const std::lock_guard<std::mutex> lock(Mutex);
    return Names.insert(dir).second;
  }
};

TClearedDirectories& ClearedDirectories() {
  static TClearedDirectories cleared;
  return cleared;
}

}  // namespace

std::string TemporaryPath(const std::string& dir) {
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
    if (owner <= 0 || owner == self) continue;
    // Only a process that is certainly gone: EPERM means it runs under another user.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

void RemoveStaleTemporariesOnce(const std::string& dir) {
  if (ClearedDirectories().Add(dir)) RemoveStaleTemporaries(dir);
}

std::string TempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = (tmp && *tmp) ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

TPathKind PathKind(const std::string& path) {
  struct stat st {};
  if (path.empty()) return TPathKind::pkUnknown;
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? TPathKind::pkMissing : TPathKind::pkUnknown;
  return S_ISDIR(st.st_mode) ? TPathKind::pkDirectory : TPathKind::pkFile;
}

bool FileExists(const std::string& path) {
  return PathKind(path) == TPathKind::pkFile;
}

bool DirectoryExists(const std::string& path) {
  return PathKind(path) == TPathKind::pkDirectory;
}

bool RemoveFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return false;
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

namespace {

bool ReadSysFlag(const std::string& path) {
  std::ifstream in(path);
  char c = 0;
  return in.get(c) && c == '1';
}

}  // namespace

bool IsRemovablePath(const std::string& path) {
  struct stat st {};
  std::string probe = path;
  while (::stat(probe.c_str(), &st) != 0) {
    const size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos || probe.empty()) {
      probe = ".";
      if (::stat(probe.c_str(), &st) != 0) return false;
      break;
    }
    probe = slash == 0 ? "/" : probe.substr(0, slash);
  }
  const std::string dev =
      "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  if (ReadSysFlag(dev + "/removable")) return true;
  // A partition carries no flag of its own; its disk (the parent directory) does.
  return ReadSysFlag(dev + "/../removable");
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return true;
  // From the deepest level up: in the usual case one mkdir, without looking at the levels
  // above that exist.
  if (::mkdir(path.c_str(), 0777) == 0) {
    ClearedDirectories().Add(path);
    return true;
  }
  if (errno == EEXIST) return DirectoryExists(path);
  if (errno != ENOENT) return false;
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  if (!ForceDirectories(path.substr(0, slash))) return false;
  if (::mkdir(path.c_str(), 0777) == 0) {
    ClearedDirectories().Add(path);
    return true;
  }
  return errno == EEXIST && DirectoryExists(path);
}

}  // namespace vantor::sys
