// The property dialog's answer line of the script: days and time, cancel, and malformed
// lines refused.
#include "platform/ui/PropertiesDialog.h"

#include <gtest/gtest.h>

namespace vantor::ui {
namespace {

// Each line is parsed into a fresh TWorkItemProperties, and days, hour and minute are checked only
// for an ok answer, so the cancel and invalid cases say nothing about what the parser leaves in p.
TEST(PropsAnswer, Lines) {
  struct Case {
    const char* line;
    TPropsAnswer answer;
    uint16_t days;
    int hour, minute;
  };
  // Day names are German, comma-separated, case-sensitive and without empty entries. The time
  // needs two-digit hours and minutes no later than 23:59, and nothing may follow it. Listed days
  // add their bits, so Sonntag alone gives 0x01.
  const Case cases[] = {
      {"props Sonntag 00:00", TPropsAnswer::paOk, 0x01, 0, 0},
      {"props Montag,Samstag 23:59", TPropsAnswer::paOk, 0x42, 23, 59},
      {"props cancel", TPropsAnswer::paCancel, 0, 0, 0},
      {"props Montag 24:00", TPropsAnswer::paInvalid, 0, 0, 0},
      {"props Montag 7:00", TPropsAnswer::paInvalid, 0, 0, 0},
      {"props montag 07:00", TPropsAnswer::paInvalid, 0, 0, 0},
      {"props Montag,,Dienstag 07:00", TPropsAnswer::paInvalid, 0, 0, 0},
      {"props Montag", TPropsAnswer::paInvalid, 0, 0, 0},
      {"props Montag 07:00 x", TPropsAnswer::paInvalid, 0, 0, 0},
      {"yes", TPropsAnswer::paInvalid, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TWorkItemProperties p;
    EXPECT_EQ(ParsePropsAnswer(c.line, p), c.answer);
    if (c.answer != TPropsAnswer::paOk) continue;
    EXPECT_EQ(p.Days, c.days);
    EXPECT_EQ(p.Hour, c.hour);
    EXPECT_EQ(p.Minute, c.minute);
  }
}

}  // namespace
}  // namespace vantor::ui
