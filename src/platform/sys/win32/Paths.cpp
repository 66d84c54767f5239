#include "platform/sys/Paths.h"

#include <windows.h>

#include "platform/sys/win32/WinText.h"

namespace vantor::sys {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

char DirectorySeparator() {
  return '\\';
}

bool IsDirectorySeparator(char c) {
  return IsSeparator(c);
}

bool IsFullPath(std::string_view path) {
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]))
    return true;
  // "\\server\share\..." (and the "\\?\" forms)
  return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

std::string DirectoryOf(std::string_view path) {
  const size_t sep = path.find_last_of("\\/");
  if (sep == std::string_view::npos) {
    // "C:name" lies in the drive's current directory.
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':')
      return std::string(path.substr(0, 2));
    return {};
  }
  const bool driveRoot = sep == 2 && IsDriveLetter(path[0]) && path[1] == ':';
  return std::string(path.substr(0, sep == 0 || driveRoot ? sep + 1 : sep));
}

std::string ProgramFile() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vantor::sys
