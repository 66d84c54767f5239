/*
 * Windows versions of the test kit's helpers for the environment, the running program's path and a
 * file no one else can open. Environment changes go through the C runtime's _putenv_s.
 * OwnProgramFile reads the module file name as UTF-16 and converts it to UTF-8. TUnreadableFile
 * creates and writes its file, then keeps it open without sharing until the object is destroyed.
 */
#include "support/SystemKit.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

namespace vantor::testkit {

namespace {

// Converts in two passes. The first call, with no buffer, returns the length in wide characters.
// The second fills a string of exactly that length, so no terminator is counted.
std::wstring Wide(const std::string& utf8) {
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

}  // namespace

void SetEnv(const std::string& name, const std::string& value) {
  ::_putenv_s(name.c_str(), value.c_str());
}

// On the Windows C runtime, setting a variable to the empty string removes it.
void UnsetEnv(const std::string& name) {
  ::_putenv_s(name.c_str(), "");
}

std::string OwnProgramFile() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  // A length equal to the buffer size means the name was cut short, so that result fails just as
  // zero does.
  if (n == 0 || n >= MAX_PATH * 4) throw std::runtime_error("GetModuleFileNameW failed");
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), out.data(), size, nullptr, nullptr);
  return out;
}

// As when another program holds the file open and shares it with nobody: every open of it
// fails with a sharing violation, while the file itself is there.
TUnreadableFile::TUnreadableFile(const std::string& path) {
  // Share mode 0 makes every other open of the file fail while this handle lives, and
  // CREATE_ALWAYS replaces any earlier file.
  const HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
  DWORD written = 0;
  ::WriteFile(file, "locked\r\n", 8, &written, nullptr);
  // The handle is stored only once the file exists, and the destructor closes it, which lifts the
  // lock.
  handle_ = file;
}

TUnreadableFile::~TUnreadableFile() {
  ::CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace vantor::testkit
