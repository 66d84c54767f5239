/*
 * Returns the current user's name from GetUserNameW, converted to UTF-8; a failure or an empty
 * name give std::nullopt.
 */
#include "platform/sys/User.h"

#include <windows.h>

#include "platform/sys/win32/WinText.h"

namespace vantor::sys {

std::optional<std::string> LogonName() {
  wchar_t name[257];
  DWORD size = 257;
  if (!::GetUserNameW(name, &size) || size <= 1) return std::nullopt;
  return win32::Narrow(std::wstring_view(name, size - 1));  // size counts the null
}

}  // namespace vantor::sys
