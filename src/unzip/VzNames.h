// Member names of the archive readers: code page 437 and UTF-8, control characters, the last
// part of a path and the extension.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

// Member names stored without the UTF-8 flag are code page 437; this gives their UTF-8 form.
std::string VzCp437ToUtf8(std::string_view oem);

// Whether text is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool VzIsValidUtf8(std::string_view text);

// Whether a name holds a character below 0x20 or 0x7F (no file can be created with one).
bool VzHasControlCharacter(std::string_view name);
// The name with each such character shown as "^" and a letter ("^J" for a line feed, "^?"
// for 0x7F), for log lines and messages: a name never writes raw control characters.
std::string VzPrintableName(std::string_view name);

// The text after the last "/" or "\" (and, with colon, after the last ":").
std::string VzLastNamePart(std::string_view name, bool colon);

// Upper-cases the letters a-z only.
std::string VzUpperAscii(std::string_view text);

// The case-insensitive file-name extension with its dot, upper-cased ("" when none).
std::string VzUpperExtension(std::string_view fileName);

}  // namespace vantor
