// Dates of the archive readers: MS-DOS date and time fields, Unix seconds taken as local
// calendar time, and the extraction log's time stamps.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/sys/LocalTime.h"

namespace vantor {

// MS-DOS date (high 16 bits) and time (low 16 bits).
sys::TLocalTime VzDosDateTimeToLocal(uint32_t dosDateTime);
// Seconds since 1 January 1970 00:00 counted as local calendar time (day = s div 86400,
// time of day = s mod 86400), as tar and gzip dates are taken.
sys::TLocalTime VzUnixSecondsAsLocal(int64_t seconds);

// "dd.mm.yyyy hh:mm:ss" of a moment in local time; the time is left out at exactly midnight.
std::string VzFormatLogTime(std::time_t moment);

}  // namespace vantor
