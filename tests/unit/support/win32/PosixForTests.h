// The few POSIX calls the test kits and tests use, on the Windows C runtime, so that the
// same tests run against the Windows build.  Included ahead of every test source of that
// build (and only there); the program itself never uses it.  Test paths are ASCII.
#pragma once

#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

inline char* mkdtemp(char* pattern) {
  const size_t n = std::strlen(pattern);
  if (n < 6 || std::strcmp(pattern + n - 6, "XXXXXX") != 0) return nullptr;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned value = static_cast<unsigned>(std::time(nullptr)) ^ (++counter * 2654435761u) ^
                     static_cast<unsigned>(_getpid() << 8);
    for (size_t i = n - 6; i < n; ++i) {
      pattern[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
      value /= 36;
    }
    if (_mkdir(pattern) == 0) return pattern;
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) {
  return _putenv_s(name, "");
}

inline int lstat(const char* path, struct stat* st) {
  return stat(path, st);
}
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif

inline int mkdir(const char* path, int) {
  return _mkdir(path);
}

// std::filesystem paths are wide on Windows.
inline int chmod(const wchar_t* path, int mode) {
  return _wchmod(path, mode);
}

#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif
// Sets the modification time (times[1]) of a file named by path.
inline int utimensat(int, const char* path, const struct timespec times[2], int) {
  __utimbuf64 stamp;
  stamp.actime = times[0].tv_sec;
  stamp.modtime = times[1].tv_sec;
  return _utime64(path, &stamp);
}
