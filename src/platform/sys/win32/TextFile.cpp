// Text files are in the ANSI code page on Windows: converted through UTF-16.
#include "platform/sys/TextFile.h"

#include <windows.h>

#include "platform/sys/win32/WinText.h"

namespace vantor::sys {

std::string TextFromFile(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), n);
  return win32::Narrow(wide);
}

std::string TextForFile(std::string_view utf8) {
  if (utf8.empty()) return {};
  const std::wstring wide = win32::Widen(utf8);
  const int size = static_cast<int>(wide.size());
  // No "best fit" look-alikes: a name in the log that reads as another file's ("Omega" for
  // "Ωmega") would mislead more than a "?".
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  const int n = ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, out.data(), n, "?", nullptr);
  return out;
}

}  // namespace vantor::sys
