/*
 * Converts packed MS-DOS fields and Unix seconds into calendar fields without any time-zone shift,
 * and formats log time stamps through the platform's local-time conversion; the three functions
 * are independent and keep no state.
 */
#include "unzip/VzDates.h"

#include <cstdio>

namespace vantor {

sys::TLocalTime VzDosDateTimeToLocal(uint32_t dosDateTime) {
  // Date bits 9-15 are years since 1980, 5-8 the month and 0-4 the day; time bits 11-15 are the
  // hour, 5-10 the minute and 0-4 the seconds halved, so a date of 0x0021 gives 1980, month 1, day
  // 1.
  const uint32_t date = dosDateTime >> 16;
  const uint32_t time = dosDateTime & 0xFFFF;
  sys::TLocalTime t;
  t.Year = static_cast<int>(1980 + (date >> 9));
  t.Month = static_cast<int>((date >> 5) & 0x0F);
  t.Day = static_cast<int>(date & 0x1F);
  t.Hour = static_cast<int>(time >> 11);
  t.Minute = static_cast<int>((time >> 5) & 0x3F);
  t.Second = static_cast<int>((time & 0x1F) * 2);
  return t;
}

sys::TLocalTime VzUnixSecondsAsLocal(int64_t seconds) {
  // Floor division so that negative values (never produced by octal fields, but possible
  // from gzip's 32-bit field read as signed elsewhere) stay consistent.
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // C++ division truncates toward zero, so -1 second first gives days 0 and rest -1; the
  // adjustment turns that into days -1 and rest 86399, which is 23:59:59 of the previous day.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  const int64_t z = days + 719468;
  // The day count is shifted to start on 1 March of year 0 in 400-year eras of 146097 days, so
  // leap days fall at the end of each year; worked for days 0: era 4, doe 135080, yoe 369, doy
  // 306, mp 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  sys::TLocalTime t;
  t.Year = static_cast<int>(y);
  t.Month = static_cast<int>(m);
  t.Day = static_cast<int>(d);
  t.Hour = static_cast<int>(rest / 3600);
  t.Minute = static_cast<int>((rest / 60) % 60);
  t.Second = static_cast<int>(rest % 60);
  return t;
}

std::string VzFormatLogTime(std::time_t moment) {
  const sys::TLocalTime t = sys::LocalTimeOf(moment);
  char buf[64];
  // Midnight in local time drops the time part, for example "05.03.2001" instead of "05.03.2001
  // 00:00:00".
  if (t.Hour == 0 && t.Minute == 0 && t.Second == 0)
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.Day, t.Month, t.Year);
  else
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.Day, t.Month, t.Year, t.Hour,
                  t.Minute, t.Second);
  return buf;
}

}  // namespace vantor
