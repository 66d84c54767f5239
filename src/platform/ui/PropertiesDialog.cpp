/*
 * Converts a work item's weekday set and start time between their bit and number form and the
 * texts that fronts show and scripts answer with. It also reads one "props" answer line. The two
 * parsers are the building blocks of ParsePropsAnswer, and the two format functions are their
 * inverses for display.
 */
#include "platform/ui/PropertiesDialog.h"

#include <cstdio>

namespace vantor::ui {

const char* const kGermanWeekdayNames[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                            "Donnerstag", "Freitag", "Samstag"};

// Each comma-separated name must match a table entry exactly, case included, so an empty piece (as
// in "Montag,,Dienstag" or a trailing comma) fails. A repeated name sets the same bit again.
// Example: "Montag,Mittwoch" gives 0x02 | 0x08 = 0x0A.
bool ParseGermanWeekdays(std::string_view text, uint16_t& days) {
  // Cleared first, so days may hold some bits when an unknown name later returns false.
  days = 0;
  if (text.empty()) return false;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    int found = -1;
    for (int d = 0; d < 7; ++d)
      if (name == kGermanWeekdayNames[d]) found = d;
    if (found < 0) return false;
    days |= static_cast<uint16_t>(1u << found);
    if (comma == std::string_view::npos) return true;
    text = text.substr(comma + 1);
  }
}

std::string FormatGermanWeekdays(uint16_t days) {
  std::string out;
  for (int d = 0; d < 7; ++d) {
    // Bits above bit 6 have no name and are skipped.
    if (!(days & (1u << d))) continue;
    if (!out.empty()) out += ',';
    out += kGermanWeekdayNames[d];
  }
  return out;
}

bool ParseClockTime(std::string_view text, int& hour, int& minute) {
  // Exactly two digits on each side, so "9:05" or "09:5" fail on length.
  if (text.size() != 5 || text[2] != ':') return false;
  for (size_t i : {0u, 1u, 3u, 4u})
    if (text[i] < '0' || text[i] > '9') return false;
  const int h = (text[0] - '0') * 10 + (text[1] - '0');
  const int m = (text[3] - '0') * 10 + (text[4] - '0');
  if (h > 23 || m > 59) return false;
  hour = h;
  minute = m;
  return true;
}

std::string FormatClockTime(int hour, int minute) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
  return buf;
}

TPropsAnswer ParsePropsAnswer(std::string_view line, TWorkItemProperties& props) {
  auto next = [&line]() {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank);
    return word;
  };
  if (next() != "props") return TPropsAnswer::paInvalid;
  const std::string_view days = next();
  // "props cancel" counts only when nothing follows it.
  if (days == "cancel") return next().empty() ? TPropsAnswer::paCancel : TPropsAnswer::paInvalid;
  const std::string_view time = next();
  uint16_t mask = 0;
  int hour = 0, minute = 0;
  // A fourth word also makes the line invalid. Props stay untouched unless all three parts parse.
  if (!next().empty() || !ParseGermanWeekdays(days, mask) || !ParseClockTime(time, hour, minute))
    return TPropsAnswer::paInvalid;
  props.Days = mask;
  props.Hour = hour;
  props.Minute = minute;
  return TPropsAnswer::paOk;
}

}  // namespace vantor::ui
