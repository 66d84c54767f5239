// What the tests ask of the system where POSIX systems and Windows differ: the environment,
// the test program's own file and a file that exists but cannot be read.  Twins in posix/
// and win32/.
#pragma once

#include <string>

namespace vantor::testkit {

// The separator the program writes after a directory it names: "\\" on Windows (which also
// takes "/" within a path), "/" elsewhere.
#ifdef _WIN32
inline constexpr const char* kSep = "\\";
#else
inline constexpr const char* kSep = "/";
#endif

// Sets an environment variable of this process (the C runtime's getenv sees it).  Windows
// keeps no empty variables: there an empty value removes the variable.
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// The full path of the running test program, as the system names it.
std::string OwnProgramFile();

// A file at path that exists as a file, but whose contents cannot be read while this object
// lives: on POSIX systems one that opens but whose every read fails, on Windows one that
// another handle holds open without sharing it.
class TUnreadableFile {
 public:
  explicit TUnreadableFile(const std::string& path);
  ~TUnreadableFile();
  TUnreadableFile(const TUnreadableFile&) = delete;
  TUnreadableFile& operator=(const TUnreadableFile&) = delete;

 private:
  void* handle_ = nullptr;
};

}  // namespace vantor::testkit
