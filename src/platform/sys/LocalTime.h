// Calendar dates and times of day as the local clock shows them.
#pragma once

#include <ctime>

namespace vantor::sys {

// A calendar date and time of day, read as local time.
struct TLocalTime {
  int Year = 1980;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// The local date and time of a moment.
TLocalTime LocalTimeOf(std::time_t moment);

// The current time as local time, with its weekday.
std::tm LocalNow();

}  // namespace vantor::sys
