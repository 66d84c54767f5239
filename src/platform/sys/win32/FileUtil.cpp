// File and directory helpers on Windows.
#include "platform/sys/FileUtil.h"

#include <windows.h>

#include "platform/sys/win32/WinText.h"

namespace vantor::sys {

namespace {

// An empty path is answered as invalid attributes without a system call.
DWORD Attributes(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(win32::Widen(path).c_str());
}

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string TempDirectory() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  // GetTempPathW gives the length without the null when the path fits, 0 on failure and the needed
  // size when it does not fit; the last two fall back to "C:\".
  std::string dir = n > 0 && n <= MAX_PATH ? win32::Narrow(std::wstring_view(buffer, n)) : "C:\\";
  // A trailing separator is added when missing, so a file name can be appended directly.
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

TPathKind PathKind(const std::string& path) {
  if (path.empty()) return TPathKind::pkUnknown;
  const DWORD attributes = Attributes(path);
  // Only the not-found errors mean missing; denied access, bad names and other failures stay
  // unknown.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? TPathKind::pkMissing
                                                                      : TPathKind::pkUnknown;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TPathKind::pkDirectory : TPathKind::pkFile;
}

bool FileExists(const std::string& path) {
  return PathKind(path) == TPathKind::pkFile;
}

bool DirectoryExists(const std::string& path) {
  return PathKind(path) == TPathKind::pkDirectory;
}

bool RemoveFile(const std::string& path) {
  const DWORD attributes = Attributes(path);
  // A path that is already gone counts as removed, as does a file that vanishes before
  // DeleteFileW; directories and read-only files are refused.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
  return ::DeleteFileW(win32::Widen(path).c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool IsRemovablePath(const std::string& path) {
  // An empty path stands for the current directory; GetDriveTypeW is asked about the volume root
  // found for the path, such as "C:\".
  const std::wstring wide = win32::Widen(path.empty() ? std::string(".") : path);
  wchar_t volume[MAX_PATH + 1];
  if (!::GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) return false;
  return ::GetDriveTypeW(volume) == DRIVE_REMOVABLE;
}

bool ForceDirectories(const std::string& path) {
  if (path.empty() || DirectoryExists(path)) return true;
  const std::wstring wide = win32::Widen(path);
  // The levels start after the root: "C:\", "\\server\share\" or a leading separator.
  size_t pos = 0;
  // For "\\srv\share\a", pos moves past the server and share names and stops at the separator
  // before "a".
  if (wide.size() >= 2 && wide[1] == L':') pos = 2;
  if (wide.size() >= 2 && IsSeparator(wide[0]) && IsSeparator(wide[1])) {
    pos = 2;
    for (int part = 0; part < 2 && pos < wide.size(); ++part) {
      while (pos < wide.size() && !IsSeparator(wide[pos])) ++pos;
      if (part == 0 && pos < wide.size()) ++pos;
    }
  }
  while (pos < wide.size() && IsSeparator(wide[pos])) ++pos;
  // Each pass creates the prefix up to the next separator, so "C:\a\b" tries "C:\a", then
  // "C:\a\b"; a level that another process created meanwhile is accepted.
  while (pos <= wide.size()) {
    while (pos < wide.size() && !IsSeparator(wide[pos])) ++pos;
    const std::wstring level = wide.substr(0, pos);
    if (!IsDirectory(level) && !::CreateDirectoryW(level.c_str(), nullptr) &&
        !(::GetLastError() == ERROR_ALREADY_EXISTS && IsDirectory(level)))
      return false;
    if (pos == wide.size()) break;
    while (pos < wide.size() && IsSeparator(wide[pos])) ++pos;
  }
  return DirectoryExists(path);
}

}  // namespace vantor::sys
