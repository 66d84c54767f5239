/*
 * Path helpers for Windows, where both '\\' and '/' separate names and where drive letters and
 * "\\server\share" roots need care. SameFile first compares the final names ignoring A-Z case. It
 * then resolves both parent directories through std::filesystem on their UTF-16 forms and compares
 * them the same way. ProgramFile asks the system for the executable's name, growing its buffer
 * until the name fits.
 */
#include "platform/sys/Paths.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/sys/win32/WinText.h"

namespace vantor::sys {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Equal when only the letter case of A-Z differs, as the file systems compare names.
bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII a-z are folded to upper case; every other character must match exactly.
    const wchar_t x = a[i] >= L'a' && a[i] <= L'z' ? a[i] - L'a' + L'A' : a[i];
    const wchar_t y = b[i] >= L'a' && b[i] <= L'z' ? b[i] - L'a' + L'A' : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

char DirectorySeparator() {
  return '\\';
}

bool IsDirectorySeparator(char c) {
  return IsSeparator(c);
}

bool IsFullPath(std::string_view path) {
  // Only "X:" followed by a separator counts, because "C:name" is relative to that drive's current
  // directory.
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
  // Roots keep their separator: "C:\a" gives "C:\", "\a" gives "\", and "C:\a\b" gives "C:\a".
  return std::string(path.substr(0, sep == 0 || driveRoot ? sep + 1 : sep));
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::wstring wideA = win32::Widen(a), wideB = win32::Widen(b);
  const size_t endA = wideA.find_last_of(L"/\\"), endB = wideB.find_last_of(L"/\\");
  if (!EqualIgnoringAsciiCase(
          std::wstring_view(wideA).substr(endA == std::wstring::npos ? 0 : endA + 1),
          std::wstring_view(wideB).substr(endB == std::wstring::npos ? 0 : endB + 1)))
    return false;
  std::error_code ea, eb;
  const auto dirA =
      std::filesystem::weakly_canonical(std::filesystem::path(wideA).parent_path(), ea);
  const auto dirB =
      std::filesystem::weakly_canonical(std::filesystem::path(wideB).parent_path(), eb);
  // If either directory cannot be resolved, the exact spellings decide.
  if (ea || eb) return a == b;
  return EqualIgnoringAsciiCase(dirA.native(), dirB.native());
}

std::string ProgramFile() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // An n equal to the buffer size means the name was cut off, so the buffer doubles and the call
    // repeats: MAX_PATH (260), then 520, and so on.
    if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vantor::sys
