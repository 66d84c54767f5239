#include "support/SystemKit.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace vantor::testkit {

void SetEnv(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) {
  ::unsetenv(name.c_str());
}

std::string OwnProgramFile() {
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) throw std::runtime_error("cannot read /proc/self/exe");
  return std::string(exe, static_cast<size_t>(n));
}

// A link to this process's memory: the open succeeds, every read fails (also for root, whom
// file modes do not stop).
TUnreadableFile::TUnreadableFile(const std::string& path) {
  if (::symlink("/proc/self/mem", path.c_str()) != 0)
    throw std::runtime_error("cannot link " + path);
}

TUnreadableFile::~TUnreadableFile() = default;

}  // namespace vantor::testkit
