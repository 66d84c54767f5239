// The scheduler's property dialog for one work item: the weekdays on which it runs (several
// may be ticked), its start time, OK and Cancel.  Each front renders it: a small window
// (fltk), questions on the terminal (console), or one answer line of the script
// ("props <days> <hh:mm>" with the days as comma-separated German names, or "props cancel").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::ui {
class TWindowRef;
}

namespace vantor::scheduler {

// German weekday names, Sunday first: index d is the day bit 1 << d.
extern const char* const kGermanWeekdayNames[7];

struct TWorkItemProperties {
  std::string Name;   // shown in the caption
  uint16_t Days = 0;  // day bits, Sunday = 0x01
  int Hour = 0;
  int Minute = 0;
};

// Shows the dialog of the current front, modal to parent.  True when the user confirmed it
// (props then hold the new values, at least one day and a valid time); false when cancelled.
bool ShowWorkItemProperties(const ui::TWindowRef* parent, TWorkItemProperties& props);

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

// The fltk rendering (PropertiesDialogFltk.cpp).
bool ShowWorkItemPropertiesFltk(const ui::TWindowRef* parent, TWorkItemProperties& props);

}  // namespace vantor::scheduler
