// Dates: MS-DOS fields, Unix seconds as local calendar time and the log's time stamps.
#include "unzip/VzDates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/HostKit.h"

namespace vantor {
namespace {

class UtcZone : public ::testing::Test {
 private:
  testkit::TTimeZone utc_{"UTC0"};
};

TEST(VzDates, DosFieldsAndUnixSeconds) {
  // 2024-01-01 12:00:00 and 1980-01-01 00:00:00; odd seconds are stored halved.
  const sys::TLocalTime a = VzDosDateTimeToLocal((0x5821u << 16) | 0x6000);
  EXPECT_EQ(a.Year, 2024);
  EXPECT_EQ(a.Month, 1);
  EXPECT_EQ(a.Day, 1);
  EXPECT_EQ(a.Hour, 12);
  const sys::TLocalTime b = VzDosDateTimeToLocal((0x0021u << 16) | 0x001F);
  EXPECT_EQ(b.Year, 1980);
  EXPECT_EQ(b.Second, 62);  // 31 * 2: out of range, so the date is not applied

  struct Case {
    int64_t seconds;
    int y, mo, d, h, mi, s;
  } cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {1700000000, 2023, 11, 14, 22, 13, 20},
      {951782400, 2000, 2, 29, 0, 0, 0},  // leap day
      {86399, 1970, 1, 1, 23, 59, 59},
      {8589934591, 2242, 3, 16, 12, 56, 31},  // the largest 11-digit octal value
  };
  for (const Case& c : cases) {
    const sys::TLocalTime t = VzUnixSecondsAsLocal(c.seconds);
    EXPECT_EQ(t.Year, c.y) << c.seconds;
    EXPECT_EQ(t.Month, c.mo) << c.seconds;
    EXPECT_EQ(t.Day, c.d) << c.seconds;
    EXPECT_EQ(t.Hour, c.h) << c.seconds;
    EXPECT_EQ(t.Minute, c.mi) << c.seconds;
    EXPECT_EQ(t.Second, c.s) << c.seconds;
  }
}

TEST_F(UtcZone, LogTimeLeavesOutExactMidnight) {
  EXPECT_EQ(VzFormatLogTime(1734167103), "14.12.2024 09:05:03");
  EXPECT_EQ(VzFormatLogTime(1734134400), "14.12.2024");
  EXPECT_EQ(VzFormatLogTime(1734134401), "14.12.2024 00:00:01");
}

}  // namespace
}  // namespace vantor
