/*
 * Path helpers for POSIX systems, where '/' is the only separator and a full path starts with it.
 * SameFile compares the final names first and only then resolves both parent directories through
 * std::filesystem. ProgramFile reads the running program's path from /proc/self/exe.
 */
#include "platform/sys/Paths.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace vantor::sys {

char DirectorySeparator() {
  return '/';
}

bool IsDirectorySeparator(char c) {
  return c == '/';
}

bool IsFullPath(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string DirectoryOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  // The root keeps its slash: "/a" gives "/", "a/b" gives "a", and a name without any slash gives
  // an empty string.
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  // Both separators end a name here too, as member names may carry either.
  const size_t endA = a.find_last_of("/\\"), endB = b.find_last_of("/\\");
  if (a.substr(endA == std::string::npos ? 0 : endA + 1) !=
      b.substr(endB == std::string::npos ? 0 : endB + 1))
    return false;
  std::error_code ea, eb;
  const auto dirA = std::filesystem::weakly_canonical(std::filesystem::path(a).parent_path(), ea);
  const auto dirB = std::filesystem::weakly_canonical(std::filesystem::path(b).parent_path(), eb);
  // When either directory cannot be resolved, only identical spellings count as the same file.
  if (ea || eb) return a == b;
  return dirA == dirB;
}

std::string ProgramFile() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace vantor::sys
