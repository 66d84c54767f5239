// Text conversions at the Windows API boundary.  The program keeps its texts in UTF-8; file
// names, paths and window texts cross to Windows as UTF-16 through the wide ("W") functions,
// so no name is narrowed to the ANSI code page on the way.
#pragma once

#include <string>
#include <string_view>

namespace vantor::sys::win32 {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view wide);

// The system's text for a Windows error code, in UTF-8, without the line break at its end
// ("Error <code>" when the system has none).
std::string ErrorText(unsigned long code);

}  // namespace vantor::sys::win32
