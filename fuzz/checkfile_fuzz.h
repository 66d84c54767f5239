// Fuzz check: the update check file and the update decision.  The input is the check file;
// reference dates come from a lookup that derives a date (or none, or a text that is no
// date) from the reference file's name, so every branch of the decision is reachable.
// Properties: the choice is consistent (a count, a plain patch name, the oldest date), dates
// that parse compare alike as days and as yyyymmdd texts, and the signed-update reader sees
// the same words as the decision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "update/u_internet.h"
#include "update/u_signature.h"

namespace vantor::fuzz {

namespace detail_checkfile {

using namespace vantor;

inline std::string ReferenceDate(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  switch (h % 8) {
    case 0:
      return {};  // the file is missing
    case 1:
      return "31.02.2008";  // a text that is no date
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "%02u.%02u.%04u", 1 + (h >> 3) % 28, 1 + (h >> 8) % 12,
                    2000 + (h >> 12) % 20);
      return text;
    }
  }
}

}  // namespace detail_checkfile
using namespace detail_checkfile;

inline std::string CheckCheckFileInput(const uint8_t* data, size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitTextLines(contents);
  const TUpdateChoice choice = ChooseDuePatch(lines, ReferenceDate);

  FUZZ_CHECK(choice.DuePatchCount >= 0 &&
             static_cast<size_t>(choice.DuePatchCount) <= lines.size());
  if (choice.DuePatchCount == 0) {
    FUZZ_CHECK(choice.OldestDueDate == "99999999");
    FUZZ_CHECK(choice.PatchFileName.empty() && choice.DigestWord.empty());
  } else {
    FUZZ_CHECK(choice.OldestDueDate.size() == 8 && choice.OldestDueDate < "99999999");
    FUZZ_CHECK(choice.PatchFileName.find_first_of("\\/:\"") == std::string::npos);
    FUZZ_CHECK(!choice.ReferenceFile.empty());
    // The chosen line: the first due line with the oldest date.
    bool found = false;
    for (const std::string& line : lines) {
      if (CheckLinePatchName(line) != choice.PatchFileName) continue;
      const TUpdateChoice alone = ChooseDuePatch({line}, ReferenceDate);
      if (alone.DuePatchCount != 1) continue;
      FUZZ_CHECK(alone.OldestDueDate >= choice.OldestDueDate);
      if (alone.OldestDueDate == choice.OldestDueDate && !found) {
        found = true;
        FUZZ_CHECK(alone.ReferenceFile == choice.ReferenceFile);
        FUZZ_CHECK(alone.DigestWord == choice.DigestWord);
        FUZZ_CHECK(CheckLineDigestWord(line) == choice.DigestWord);
      }
    }
    FUZZ_CHECK(found);
  }

  // Dates: days and yyyymmdd texts order alike; a parsed date reads back from its text.
  std::vector<TCalendarDay> days;
  for (const std::string& line : lines) {
    const std::string normalized = NormalizeCheckLine(line);
    FUZZ_CHECK(normalized.size() == line.size());
    const auto day = ParseDayMonthYear(normalized.substr(0, normalized.find(';')));
    if (!day) continue;
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day->Day, day->Month, day->Year);
    const auto again = ParseDayMonthYear(text);
    FUZZ_CHECK(again && again->Serial() == day->Serial() && again->Text8() == day->Text8());
    days.push_back(*day);
  }
  for (size_t i = 1; i < days.size() && i < 64; ++i) {
    const bool bySerial = days[i - 1].Serial() < days[i].Serial();
    const bool byText = days[i - 1].Text8() < days[i].Text8();
    FUZZ_CHECK(bySerial == byText);
  }
  return {};
}

}  // namespace vantor::fuzz
