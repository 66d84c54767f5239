// Shared routines of the archive readers: a bounded little-endian record cursor, name
// conversion, member-name splitting and local dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/sys/LocalTime.h"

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

// MS-DOS date (high 16 bits) and time (low 16 bits).
sys::TLocalTime VzDosDateTimeToLocal(uint32_t dosDateTime);
// Seconds since 1 January 1970 00:00 counted as local calendar time (day = s div 86400,
// time of day = s mod 86400), as tar and gzip dates are taken.
sys::TLocalTime VzUnixSecondsAsLocal(int64_t seconds);

// "dd.mm.yyyy hh:mm:ss" of a moment in local time; the time is left out at exactly midnight.
std::string VzFormatLogTime(std::time_t moment);

// Replaces "%d" in a message pattern with a number.
std::string VzFormatNumber(const std::string& pattern, int number);

}  // namespace vantor
