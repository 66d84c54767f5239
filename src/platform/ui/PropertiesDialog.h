// The scheduler's property dialog for one work item: the weekdays on which it runs (several
// may be ticked), its start time, OK and Cancel.  Each front renders it
// (TFront::ShowWorkItemProperties): a small window (fltk), questions on the terminal
// (console), or one answer line of the script ("props <days> <hh:mm>" with the days as
// comma-separated German names, or "props cancel").  Here: its values and their texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::ui {

// German weekday names, Sunday first: index d is the day bit 1 << d.
extern const char* const kGermanWeekdayNames[7];

struct TWorkItemProperties {
  std::string Name;   // shown in the caption
  uint16_t Days = 0;  // day bits, Sunday = 0x01
  int Hour = 0;
  int Minute = 0;
};

// "Montag,Mittwoch" -> day bits; false for an empty list or an unknown name.
bool ParseGermanWeekdays(std::string_view text, uint16_t& days);
// Day bits -> "Montag,Mittwoch" (Sunday first).
std::string FormatGermanWeekdays(uint16_t days);
// "hh:mm" (two digits each, 24-hour) -> hour and minute; false for anything else.
bool ParseClockTime(std::string_view text, int& hour, int& minute);
std::string FormatClockTime(int hour, int minute);

enum class TPropsAnswer { paOk, paCancel, paInvalid };
// One script line: "props <days> <hh:mm>" fills props; "props cancel" cancels.
TPropsAnswer ParsePropsAnswer(std::string_view line, TWorkItemProperties& props);

}  // namespace vantor::ui
