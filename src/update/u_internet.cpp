/*
 * Decides whether a patch is due and which one to take. DecideUpdate reads the edition's check
 * file from the communication directory and verifies its signature when updates are signed. It
 * then splits the file into lines and passes them to ChooseDuePatch, which compares each line's
 * release date with the modification date of a reference file in the program directory. The result
 * goes into Konfig. Internet mode then removes any old copy and builds the download address, while
 * network mode expects the patch already in the communication directory and checks its digest.
 */
#include "update/u_internet.h"

#include <cstdio>

#include "common/Messages.h"
#include "platform/sys/AsciiText.h"
#include "platform/sys/Files.h"
#include "platform/sys/TextFile.h"
#include "update/u_globalonline.h"
#include "update/u_signature.h"

namespace vantor {

namespace {

const char kCr[] = "\r";
const char kDefaultReferenceFile[] = "param.exe";
const char kDqvOption[] = "/dqv";

bool IsLeapYear(int year) {
  // Gregorian rule: 1900 is not a leap year, 2000 is.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The caller must pass a month from 1 to 12; ParseDayMonthYear checks the month before it calls
  // this.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads 1..maxDigits decimal digits from the front of text.
bool TakeNumber(std::string_view& text, size_t minDigits, size_t maxDigits, int& value) {
  // With fewer than minDigits digits the view stays unchanged. At most maxDigits digits are read
  // (four here), so value cannot overflow.
  size_t n = 0;
  value = 0;
  while (n < text.size() && n < maxDigits && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + (text[n] - '0');
    ++n;
  }
  if (n < minDigits) return false;
  text.remove_prefix(n);
  return true;
}

bool TakePoint(std::string_view& text) {
  if (text.empty() || text.front() != '.') return false;
  text.remove_prefix(1);
  return true;
}

// A plain file name: no directory or drive part and no quote that could break the command
// line of the support program.
bool IsPlainFileName(const std::string& name) {
  // Rejects backslash, slash, colon and double quote anywhere in the name.
  return name.find_first_of("\\/:\"") == std::string::npos;
}

}  // namespace

std::string NormalizeCheckLine(std::string_view line) {
  std::string out(line);
  // Position 10 follows a ten-character dd.mm.yyyy date and becomes a separator, whatever it
  // holds: "01.02.2020Xp.exe" gives "01.02.2020;p.exe". A line of exactly eleven characters keeps
  // it.
  if (out.size() > 11) out[10] = ';';
  for (char& c : out)
    if (c == ' ') c = ';';
  return out;
}

std::string FileDateText(const std::string& path) {
  const std::optional<sys::TLocalTime> day = sys::FileModifiedTime(path);
  // A missing file or a year outside 1 to 9999 gives "", which ChooseDuePatch treats as having no
  // reference date.
  if (!day || day->Year < 1 || day->Year > 9999) return {};
  char text[48];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", day->Day, day->Month, day->Year);
  return text;
}

int64_t TCalendarDay::Serial() const {
  // Days from 1970-01-01 in the proleptic Gregorian calendar (the civil-from-days inverse).
  const int y = Year - (Month <= 2 ? 1 : 0);
  // Rounds toward minus infinity for negative years.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Months count from March (March is 0, February is 11), so a leap day falls at the end of the
  // counted year.
  const int mp = (Month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + Day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked example: 1970-01-01 gives y=1969, era=4, yoe=369, mp=10, doy=306, doe=135080, and
  // 4*146097+135080-719468 = 0.
  return static_cast<int64_t>(era) * 146097 + doe - 719468;
}

std::string TCalendarDay::Text8() const {
  char text[48];
  // The zero padding makes string order equal date order, which the comparison in ChooseDuePatch
  // relies on.
  std::snprintf(text, sizeof text, "%04d%02d%02d", Year, Month, Day);
  return text;
}

std::optional<TCalendarDay> ParseDayMonthYear(std::string_view text) {
  TCalendarDay day;
  // Day and month take one or two digits and the year exactly four, with nothing trailing:
  // "1.2.2020" passes, "01.02.20" fails.
  if (!TakeNumber(text, 1, 2, day.Day) || !TakePoint(text) || !TakeNumber(text, 1, 2, day.Month) ||
      !TakePoint(text) || !TakeNumber(text, 4, 4, day.Year) || !text.empty()) {
    return std::nullopt;
  }
  // For example, 31.04.2021 is rejected and 29.02.2020 is accepted.
  if (day.Year < 1 || day.Month < 1 || day.Month > 12 || day.Day < 1 ||
      day.Day > DaysInMonth(day.Year, day.Month)) {
    return std::nullopt;
  }
  return day;
}

std::vector<std::string> SplitTextLines(std::string_view contents) {
  const size_t nul = contents.find('\0');
  if (nul != std::string_view::npos) contents = contents.substr(0, nul);
  std::vector<std::string> lines;
  for (const sys::TTextLine& line : sys::SplitLines(contents)) lines.emplace_back(line.Text);
  return lines;
}

TUpdateChoice ChooseDuePatch(const std::vector<std::string>& lines,
                             const TReferenceDateLookup& referenceDate) {
  TUpdateChoice choice;
  for (const std::string& line : lines) {
    const std::string normalized = ShortText(NormalizeCheckLine(line));
    // Words count from 1: release date, patch file, reference file, option, digest.
    const std::string releaseText = NthWord(1, normalized, ";");
    const std::string patchFile = NthWord(2, normalized, ";");
    std::string referenceFile = NthWord(3, normalized, ";");
    const bool option = NthWord(4, normalized, ";") == kDqvOption;
    const std::string digestWord = NthWord(5, normalized, ";");
    if (referenceFile.empty()) referenceFile = kDefaultReferenceFile;

    const std::string referenceText = referenceDate(referenceFile);
    // A reference file without a date (missing or unreadable) makes the line not due.
    if (TrimCtl(referenceText).empty()) continue;
    const std::optional<TCalendarDay> release = ParseDayMonthYear(releaseText);
    const std::optional<TCalendarDay> installed = ParseDayMonthYear(referenceText);
    if (!release || !installed) continue;
    // For example, installed 01.03.2021 and release 01.03.2021 is not due.
    if (installed->Serial() >= release->Serial()) continue;  // the patch must be newer
    // A patch name with a path, drive or quote is skipped and not counted as due.
    if (!IsPlainFileName(patchFile)) continue;

    // Every due line is counted, but only the oldest one is chosen.
    ++choice.DuePatchCount;
    const std::string date8 = release->Text8();
    if (choice.OldestDueDate > date8) {  // strictly older: the first of equal dates stays
      choice.PatchFileName = patchFile;
      choice.ReferenceFile = referenceFile;
      choice.DqvPatch = option;
      choice.DigestWord = digestWord;
      choice.OldestDueDate = date8;
    }
  }
  return choice;
}

std::string PatchAddress(const std::string& serverBase, const std::string& edition,
                         const TUpdateChoice& choice) {
  // For example, "host/download/", edition "jw" and file "p.exe" give
  // "host/download/jw2008/p.exe"; with DqvPatch set the folder is "dqv2008" whatever the edition.
  return serverBase + (choice.DqvPatch ? std::string("dqv") : edition) + "2008/" +
         choice.PatchFileName;
}

bool DecideUpdate(TDecideVariant variant) {
  const std::string checkPath = Konfig.CommDir + Konfig.CheckFileName;
  if (!FileExists(checkPath)) {
    UpdateMessage("Keine Prüfdatei >" + checkPath + "< gefunden, Update wird abgebrochen.");
    return false;
  }
  std::string contents;
  // A read failure ends the decision without a message.
  if (!sys::ReadFile(checkPath, contents)) return false;
  // The decision reads the very bytes that were verified.
  if (UpdatesSigned() && !CheckFileSignatureValid(checkPath, contents)) return false;
  const std::vector<std::string> lines = SplitTextLines(sys::TextFromFile(contents));
  if (lines.empty()) {
    UpdateMessage("Keine Prüfinformationen in >" + checkPath +
                  "< gefunden, Update wird abgebrochen.");
    return false;
  }

  // Copied so that the lookup does not read Konfig while Konfig is being filled.
  const std::string programDir = Konfig.ProgramDir;
  const TUpdateChoice choice = ChooseDuePatch(
      lines, [&programDir](const std::string& file) { return FileDateText(programDir + file); });
  // The counts and the choice are stored even when nothing is due.
  Konfig.DuePatchCount = choice.DuePatchCount;
  Konfig.OldestDueDate = choice.OldestDueDate;
  Konfig.PatchFileName = choice.PatchFileName;
  Konfig.ReferenceFile = choice.ReferenceFile;
  Konfig.DqvPatch = choice.DqvPatch;
  Konfig.PatchDigest = choice.DigestWord;

  if (choice.DuePatchCount == 0) {
    if (variant == TDecideVariant::dvInternet) {
      UpdateMessage("Keine Update notwendig. Sie haben den aktuellen Stand.");
    } else {
      UpdateMessage("Keine Update notwendig. Sie haben den aktuellen Stand auf " + Konfig.StartDir);
    }
    return false;
  }
  // In signed mode the digest must be readable before any file is deleted or fetched.
  if (UpdatesSigned() && !ParseDigestWord(Konfig.PatchDigest)) {
    UpdateMessage("Die Prüfdatei nennt keine Prüfsumme der Patchdatei " + Konfig.PatchFileName +
                  "." + kCr + "Update wird abgebrochen.");
    return false;
  }

  if (variant == TDecideVariant::dvInternet) {
    const std::string oldCopy = Konfig.CommDir + Konfig.PatchFileName;
    // A copy left from an earlier run must be gone before the download; if it cannot be deleted,
    // the run ends.
    if (FileExists(oldCopy) && !RemoveFile(oldCopy)) {
      UpdateMessage("Kann Patchdatei " + oldCopy + " nicht löschen. Update wird abgebrochen.");
      return false;
    }
    Konfig.CheckFileUrl = PatchAddress(ServerBase, Konfig.Edition, choice);
    return true;
  }

  // In network mode the same field holds the patch's local path instead of an address.
  Konfig.CheckFileUrl = Konfig.CommDir + Konfig.PatchFileName;
  if (!FileExists(Konfig.CheckFileUrl)) {
    UpdateMessage("Die erforderliche Patchdatei " + Konfig.CheckFileUrl + " ist nicht vorhanden." +
                  kCr + "Patch kann nicht ausgeführt werden.");
    return false;
  }
  // The shared directory is left as it is, whatever the outcome.
  if (UpdatesSigned() && !PatchDigestValid(Konfig.CheckFileUrl)) return false;
  return true;
}

}  // namespace vantor
