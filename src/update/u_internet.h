// The update check file and the update decision.
//
// The vendor lists the patches of an edition in a check file, one line per patch:
//
//   dd.mm.yyyy?patch-file reference-file /dqv
//
// Characters 1-10 are the release date, character 11 is a separator whatever it is (as a rule
// a blank or a tab), and from character 12 on blanks or semicolons separate the words.  A line
// is due when its reference file (relative to the program directory, "param.exe" when the word
// is missing) was last changed on an earlier day than the release date.  Of the due lines the
// one with the earliest date is chosen (the first of equal dates), so patches are applied one
// per run in release order.
//
// The choice itself (ChooseDuePatch) is a pure function over the lines and a file-date lookup;
// DecideUpdate does the file access, the messages and the deletion of an old patch copy.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// The line with its 11th character (when the line is longer than 11) and every blank
// replaced by ";", the only delimiter of its words.
std::string NormalizeCheckLine(std::string_view line);

// The file's last-modified day in local time as "dd.mm.yyyy"; empty when the file does not
// exist, cannot be opened for reading or has no valid date.
std::string FileDateText(const std::string& path);

// A calendar date read by the fixed day.month.year rule: one or two digits for the day and
// the month, four for the year, points between, nothing else.  Empty when the text is not
// such a date or names no day of the calendar.
struct TCalendarDay {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int64_t Serial() const;     // days since 1 January 1970; comparable across months and years
  std::string Text8() const;  // "yyyymmdd"
};
std::optional<TCalendarDay> ParseDayMonthYear(std::string_view text);

// The lines of a text file's contents as the check file and konf.dat are read: CR LF, a lone
// LF and a lone CR each end a line; a NUL ends the text; a last line without an end counts.
std::vector<std::string> SplitTextLines(std::string_view contents);

// The reference date text of a check-file line: FileDateText of the program directory's file
// of that name (the lookup is passed in so that the choice stays free of file access).
using TReferenceDateLookup = std::function<std::string(const std::string& referenceFile)>;

struct TUpdateChoice {
  int32_t DuePatchCount = 0;
  std::string OldestDueDate = "99999999";  // yyyymmdd of the chosen line
  std::string PatchFileName;               // word 2 of the chosen line
  std::string ReferenceFile;               // word 3 of the chosen line
  bool DqvPatch = false;                   // word 4 of the chosen line is "/dqv"
  std::string DigestWord;                  // word 5 of the chosen line (signed updates)
};

// Counts the due lines and picks the oldest (the first among equal dates).
TUpdateChoice ChooseDuePatch(const std::vector<std::string>& lines,
                             const TReferenceDateLookup& referenceDate);

// Address (without scheme) of a chosen patch on the vendor's server.
std::string PatchAddress(const std::string& serverBase, const std::string& edition,
                         const TUpdateChoice& choice);

enum class TDecideVariant { dvInternet, dvNetwork };

// Reads Konfig.CommDir + Konfig.CheckFileName, chooses the patch and writes the choice into
// Konfig.  With an update key built in, the check file must carry a valid signature and the
// chosen line a digest (u_signature.h); the network variant checks the patch against it.  Internet:
// deletes an old copy of the patch in CommDir and puts the patch's server address into
// Konfig.CheckFileUrl.  Network: the patch must lie in CommDir; its path goes into
// Konfig.CheckFileUrl.  False: the run ends (messages went through UpdateMessage).
bool DecideUpdate(TDecideVariant variant);

}  // namespace vantor
