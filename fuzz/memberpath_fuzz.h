// Fuzz check: the output path of a member name.  The input is the stored name (a zero byte
// ends it, as in the directory).  A scratch base directory holds a few subdirectories so that
// names with directory parts can succeed.  Property: whatever the name, the path that the
// rule hands out lies inside the base directory: it starts with the base, and no part of the
// rest is empty, "." or "..", nor (without eoRestorePath) a directory at all.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz_check.h"
#include "unzip/VzArcTyp.h"

namespace vantor::fuzz {

namespace detail_memberpath {

using namespace vantor;

inline const std::string& Base() {
  static const std::string base = [] {
    char pattern[] = "/tmp/vantor-memberpath-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    const std::string dir = std::string(pattern) + "/";
    for (const char* sub : {"a", "a/b", "a/b/c", "A B", "x.y", "-"})
      ::mkdir((dir + sub).c_str(), 0700);
    return dir;
  }();
  return base;
}

inline std::string CheckInside(const std::string& path, bool keepsDirectories) {
  const std::string& base = Base();
  FUZZ_CHECK(path.compare(0, base.size(), base) == 0);
  const std::string rest = path.substr(base.size());
  FUZZ_CHECK(!rest.empty());
  if (!keepsDirectories) FUZZ_CHECK(rest.find('/') == std::string::npos);
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t end = rest.find('/', pos);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(pos, end - pos);
    FUZZ_CHECK(!part.empty() && part != "." && part != "..");
    FUZZ_CHECK(part.find('\\') == std::string::npos || !keepsDirectories);
    pos = end + 1;
  }
  return {};
}

}  // namespace detail_memberpath
using namespace detail_memberpath;

inline std::string CheckMemberPathInput(const uint8_t* data, size_t size) {
  std::string stored(reinterpret_cast<const char*>(data), size);
  stored = stored.substr(0, stored.find('\0'));
  for (const bool restore : {false, true}) {
    std::string name = stored;
    TVzExtractOptions options;
    if (restore) options = TVzExtractOptions{eoRestorePath};
    try {
      if (ConfirmOutputPath(Base(), name, options, nullptr)) {
        const std::string broken = CheckInside(name, restore);
        if (!broken.empty()) return broken;
      }
    } catch (const std::exception&) {
      // Nothing to write ("", ".", "..", a directory name) or a missing directory.
    }
  }
  return {};
}

}  // namespace vantor::fuzz
