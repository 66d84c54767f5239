/*
 * Converts a moment to local calendar fields through localtime_r, turning tm's years since 1900
 * and zero-based month into plain numbers.
 */
#include "platform/sys/LocalTime.h"

namespace vantor::sys {

TLocalTime LocalTimeOf(std::time_t moment) {
  std::tm tm{};
  localtime_r(&moment, &tm);
  TLocalTime t;
  t.Year = tm.tm_year + 1900;
  t.Month = tm.tm_mon + 1;
  t.Day = tm.tm_mday;
  t.Hour = tm.tm_hour;
  t.Minute = tm.tm_min;
  t.Second = tm.tm_sec;
  return t;
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace vantor::sys
