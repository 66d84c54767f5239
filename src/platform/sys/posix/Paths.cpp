#include "platform/sys/Paths.h"

#include <unistd.h>

#include <climits>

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
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string ProgramFile() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace vantor::sys
