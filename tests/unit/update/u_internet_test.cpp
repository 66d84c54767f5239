// The check file's reading rules and the update decision: the pure choice over lines and a
// date lookup as tables, then DecideUpdate over real files with chosen dates.
#include "update/u_internet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support/SystemKit.h"
#include "support/UpdateTestKit.h"
#include "update/u_globalonline.h"

namespace vantor {
namespace {

using testkit::SetFileDay;
using testkit::WriteFile;

// In a line longer than 11 characters, the 11th character (index 10, just after a dd.mm.yyyy date)
// becomes ';' whatever it is; then every blank becomes ';'. Tabs elsewhere stay, and two blanks
// give an empty field, as in "a;b;;c".
TEST(NormalizeCheckLine, ReplacesCharacterElevenAndBlanks) {
  const struct {
    std::string line, expected;
  } cases[] = {
      {"15.01.2008 patch0801.exe", "15.01.2008;patch0801.exe"},
      {"01.03.2008\tpatch0803.exe param.exe", "01.03.2008;patch0803.exe;param.exe"},
      {"15.01.2008Xp", "15.01.2008;p"},  // any 12th-or-later line: character 11 goes
      {"15.01.2008\t", "15.01.2008\t"},  // exactly 11 characters: kept
      {"a b  c", "a;b;;c"},              // short line: only blanks
      {"15.01.2008 a.exe\tb.exe", "15.01.2008;a.exe\tb.exe"},  // a later tab stays
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeCheckLine(c.line), c.expected) << c.line;
}

// Day and month may have one or two digits and the year exactly four. The date must exist under
// Gregorian leap rules (1900 no, 2000 yes), with no blanks, other separators, signs or year 0000.
// Text8 gives zero-padded yyyymmdd, so 1.3.2008 gives 20080301.
TEST(ParseDayMonthYear, FixedDayMonthYearRule) {
  const struct {
    std::string text;
    bool valid;
    std::string text8;
  } cases[] = {
      {"15.01.2008", true, "20080115"}, {"1.3.2008", true, "20080301"},
      {"29.02.2008", true, "20080229"}, {"29.02.2000", true, "20000229"},
      {"29.02.1900", false, ""},        {"29.02.2007", false, ""},
      {"31.04.2008", false, ""},        {"00.01.2008", false, ""},
      {"15.13.2008", false, ""},        {"15.00.2008", false, ""},
      {"15.01.08", false, ""},          {"15.01.20081", false, ""},
      {"15.01.2008\t", false, ""},      {" 15.01.2008", false, ""},
      {"15-01-2008", false, ""},        {"2008.01.15", false, ""},
      {"+1.01.2008", false, ""},        {"", false, ""},
      {"15.01.0000", false, ""},        {"115.01.2008", false, ""},
  };
  for (const auto& c : cases) {
    const auto day = ParseDayMonthYear(c.text);
    EXPECT_EQ(day.has_value(), c.valid) << c.text;
    // Text8 is compared only when both sides expect a date, so an empty result is reported by the
    // has_value check and is never dereferenced.
    if (day && c.valid) {
      EXPECT_EQ(day->Text8(), c.text8) << c.text;
    }
  }
}

// Serial counts days from 01.01.1970 as 0: crossing February adds 2 in 2008 and 1 in 2007, and
// 2008 spans 366.
TEST(ParseDayMonthYear, SerialCountsWholeDaysAcrossMonthsAndYears) {
  auto serial = [](const char* text) { return ParseDayMonthYear(text)->Serial(); };
  EXPECT_EQ(serial("01.01.1970"), 0);
  EXPECT_EQ(serial("01.01.2008") - serial("31.12.2007"), 1);
  EXPECT_EQ(serial("01.03.2008") - serial("28.02.2008"), 2);  // leap year
  EXPECT_EQ(serial("01.03.2007") - serial("28.02.2007"), 1);
  EXPECT_EQ(serial("01.01.2009") - serial("01.01.2008"), 366);
  EXPECT_LT(serial("31.12.2007"), serial("01.01.2008"));
}

// CR, LF and CRLF each end a line, while LF followed by CR is two line ends; a final line end adds
// no empty line, and a NUL ends the text, so "a\nb\0c\nd" gives only a and b.
TEST(SplitTextLines, EveryLineEndAndNul) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string contents;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},
      {std::string("\0abc", 4), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.contents), c.lines);
}

// Dates of the files in the program directory; a missing name has no date.
TReferenceDateLookup Dates(std::map<std::string, std::string> dates) {
  // The lambda keeps its own copy of the map; a name not in it yields an empty string, which
  // counts as no date.
  return [dates](const std::string& name) {
    const auto it = dates.find(name);
    return it == dates.end() ? std::string() : it->second;
  };
}

TEST(ChooseDuePatch, WorkedExample) {
  const std::vector<std::string> lines = {
      "15.01.2008 patch0801.exe",
      "01.03.2008\tpatch0803.exe param.exe",
      "20.04.2008 patch0804.exe  tool.exe /dqv",
  };
  const TUpdateChoice choice =
      ChooseDuePatch(lines, Dates({{"param.exe", "10.01.2008"}, {"tool.exe", "02.05.2008"}}));
  EXPECT_EQ(choice.DuePatchCount, 2);
  EXPECT_EQ(choice.PatchFileName, "patch0801.exe");
  EXPECT_EQ(choice.ReferenceFile, "param.exe");
  EXPECT_FALSE(choice.DqvPatch);
  EXPECT_EQ(choice.OldestDueDate, "20080115");
}

// With nothing due the count is 0, the names are empty and OldestDueDate stays "99999999". A
// reference with no date or only blanks makes a line not due. The release day must be strictly
// later than the reference day, and "/dqv" matches only in lower case.
TEST(ChooseDuePatch, EdgeCases) {
  const std::map<std::string, std::string> dates = {
      {"param.exe", "01.01.2008"}, {"new.exe", "15.01.2008"}, {"blank.exe", "   "}};
  // In "1.3.2008 patch.exe", index 10 is the 'a', so the line becomes "1.3.2008;p;tch.exe": patch
  // "p", reference "tch.exe", which has no date, so the line is not due. A patch word holding a
  // slash, backslash, colon or quote drops only its own line.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    int count;
    std::string patch, reference;
    bool dqv;
    std::string oldest;
  } cases[] = {
      {"tie: the first line wins",
       {"15.01.2008 a.exe", "15.01.2008 b.exe"},
       2,
       "a.exe",
       "param.exe",
       false,
       "20080115"},
      {"an earlier line listed later replaces the choice",
       {"20.02.2008 a.exe", "15.01.2008 b.exe", "16.01.2008 c.exe"},
       3,
       "b.exe",
       "param.exe",
       false,
       "20080115"},
      {"blank lines are lines that are not due", {"", "   ", "\t"}, 0, "", "", false, "99999999"},
      {"missing reference file", {"15.01.2030 a.exe missing.exe"}, 0, "", "", false, "99999999"},
      {"reference date of blanks only",
       {"15.01.2030 a.exe blank.exe"},
       0,
       "",
       "",
       false,
       "99999999"},
      {"release day equal to the reference day",
       {"15.01.2008 a.exe new.exe"},
       0,
       "",
       "",
       false,
       "99999999"},
      {"one day newer is due",
       {"16.01.2008 a.exe new.exe"},
       1,
       "a.exe",
       "new.exe",
       false,
       "20080116"},
      {"/dqv sets the option",
       {"15.01.2008 a.exe param.exe /dqv"},
       1,
       "a.exe",
       "param.exe",
       true,
       "20080115"},
      {"/DQV is not the option",
       {"15.01.2008 a.exe param.exe /DQV"},
       1,
       "a.exe",
       "param.exe",
       false,
       "20080115"},
      {"tab at 11 in an 11-character line stays in the date",
       {"15.01.2008\t"},
       0,
       "",
       "",
       false,
       "99999999"},
      {"tab at 11 separates in a longer line",
       {"15.01.2008\ta.exe"},
       1,
       "a.exe",
       "param.exe",
       false,
       "20080115"},
      {"tab between words 2 and 3 joins them",
       {"15.01.2030 a.exe\tnew.exe"},
       1,
       "a.exe\tnew.exe",
       "param.exe",
       false,
       "20300115"},
      {"semicolons separate",
       {"15.01.2030 a.exe;new.exe;/dqv"},
       1,
       "a.exe",
       "new.exe",
       true,
       "20300115"},
      {"patch word with a slash", {"15.01.2008 sub/a.exe"}, 0, "", "", false, "99999999"},
      {"patch word with a backslash", {"15.01.2008 ..\\a.exe"}, 0, "", "", false, "99999999"},
      {"patch word with a colon", {"15.01.2008 c:a.exe"}, 0, "", "", false, "99999999"},
      {"patch word with a quote", {"15.01.2008 a\".exe"}, 0, "", "", false, "99999999"},
      {"a path-like patch word does not hide a later good line",
       {"10.01.2008 sub/a.exe", "15.01.2008 b.exe"},
       1,
       "b.exe",
       "param.exe",
       false,
       "20080115"},
      {"due line without a patch word is chosen",
       {"15.01.2008"},
       1,
       "",
       "param.exe",
       false,
       "20080115"},
      {"date without leading zeros breaks the layout",
       {"1.3.2008 patch.exe"},
       0,
       "",
       "",
       false,
       "99999999"},
      {"impossible date", {"31.02.2008 a.exe"}, 0, "", "", false, "99999999"},
      {"text in place of the date", {"heute;;;;; a.exe"}, 0, "", "", false, "99999999"},
  };
  // Each case gets a fresh lookup over the same dates.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TUpdateChoice choice = ChooseDuePatch(c.lines, Dates(dates));
    EXPECT_EQ(choice.DuePatchCount, c.count);
    EXPECT_EQ(choice.PatchFileName, c.patch);
    EXPECT_EQ(choice.ReferenceFile, c.reference);
    EXPECT_EQ(choice.DqvPatch, c.dqv);
    EXPECT_EQ(choice.OldestDueDate, c.oldest);
  }
}

TEST(ChooseDuePatch, OnlyTheFirst255BytesOfALineCount) {
  // Word 3 starts beyond byte 255: the reference file falls back to param.exe.
  const std::string line = "15.01.2008 a.exe" + std::string(245, ' ') + "new.exe";
  const TUpdateChoice choice =
      ChooseDuePatch({line}, Dates({{"param.exe", "01.01.2008"}, {"new.exe", "01.01.2030"}}));
  EXPECT_EQ(choice.DuePatchCount, 1);
  EXPECT_EQ(choice.ReferenceFile, "param.exe");
}

// The address is base, then the edition plus "2008" as directory, then the patch name; DqvPatch
// forces the dqv directory whatever the edition.
TEST(PatchAddress, EditionDirectoryAndOption) {
  TUpdateChoice choice;
  choice.PatchFileName = "p.exe";
  EXPECT_EQ(PatchAddress("h/download/", "jw", choice), "h/download/jw2008/p.exe");
  EXPECT_EQ(PatchAddress("h/download/", "dqv", choice), "h/download/dqv2008/p.exe");
  choice.DqvPatch = true;
  EXPECT_EQ(PatchAddress("h/download/", "jw", choice), "h/download/dqv2008/p.exe");
  EXPECT_EQ(PatchAddress("h/download/", "dqv", choice), "h/download/dqv2008/p.exe");
}

// FileDateText gives the local day of the last change as dd.mm.yyyy, and an empty string for a
// missing path or a directory.
TEST(FileDateText, LocalDayOfLastChange) {
  testkit::TScratchDir dir;
  const std::string file = dir.Make("param.exe");
  WriteFile(file, "x");
  SetFileDay(file, 10, 1, 2008);
  EXPECT_EQ(FileDateText(file), "10.01.2008");
  SetFileDay(file, 29, 2, 2024);
  EXPECT_EQ(FileDateText(file), "29.02.2024");
  EXPECT_EQ(FileDateText(dir.Path() + "missing.exe"), "");
  EXPECT_EQ(FileDateText(dir.Path()), "");  // a directory is no file
}

// DecideUpdate over a real communication and program directory.
class DecideUpdateTest : public ::testing::Test {
 public:
  // Konfig is filled as a jw settings load would leave it. The global ServerBase is swapped for a
  // test host and restored in TearDown. The two reference files carry the dates used in
  // ChooseDuePatch's worked example.
  void SetUp() override {
    Konfig = TKonfig{};
    Konfig.ShowMessages = true;
    Konfig.Edition = "jw";
    Konfig.CheckFileName = "updates.txt";
    Konfig.CommDir = dir_.MakeDir("data/patch");
    Konfig.ProgramDir = dir_.MakeDir("prog");
    Konfig.StartDir = Konfig.ProgramDir;
    savedServerBase_ = ServerBase;
    ServerBase = "vendor.test/download/";
    Reference("param.exe", 10, 1, 2008);
    Reference("tool.exe", 2, 5, 2008);
  }
  void TearDown() override { ServerBase = savedServerBase_; }

  void Reference(const std::string& name, int d, int m, int y) {
    WriteFile(Konfig.ProgramDir + name, "installed");
    SetFileDay(Konfig.ProgramDir + name, d, m, y);
  }
  void CheckFile(const std::string& contents) {
    WriteFile(Konfig.CommDir + Konfig.CheckFileName, contents);
  }
  std::string CheckPath() const { return Konfig.CommDir + Konfig.CheckFileName; }
  // The same three lines as ChooseDuePatch's worked example, ended by the given line end.
  static std::string WorkedExample(const std::string& eol) {
    return "15.01.2008 patch0801.exe" + eol + "01.03.2008\tpatch0803.exe param.exe" + eol +
           "20.04.2008 patch0804.exe  tool.exe /dqv" + eol;
  }

  testkit::TScratchDir dir_;
  testkit::TFrontRecorder front_;
  std::string savedServerBase_;
  // Holds an unreadable-file guard made by a case's prepare step through both of that case's runs.
  std::unique_ptr<testkit::TUnreadableFile> unreadable_;
};

// Every line-end style gives the same choice and address; the internet run deletes an old copy of
// the chosen patch from the communication directory but keeps the check file.
TEST_F(DecideUpdateTest, WorkedExampleInternetWithEveryLineEnd) {
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    CheckFile(WorkedExample(eol));
    // Written again each round because the round before deleted it.
    WriteFile(Konfig.CommDir + "patch0801.exe", "old copy");
    ASSERT_TRUE(DecideUpdate(TDecideVariant::dvInternet));
    EXPECT_EQ(Konfig.DuePatchCount, 2);
    EXPECT_EQ(Konfig.PatchFileName, "patch0801.exe");
    EXPECT_EQ(Konfig.ReferenceFile, "param.exe");
    EXPECT_FALSE(Konfig.DqvPatch);
    EXPECT_EQ(Konfig.OldestDueDate, "20080115");
    EXPECT_EQ(Konfig.CheckFileUrl, "vendor.test/download/jw2008/patch0801.exe");
    EXPECT_FALSE(FileExists(Konfig.CommDir + "patch0801.exe"));  // old copy deleted
    EXPECT_TRUE(FileExists(CheckPath()));                        // check file kept
  }
  EXPECT_TRUE(front_->Messages.empty());
}

// Now 20.04.2008 is later than tool.exe's day, so the third line is due and the oldest; its /dqv
// routes the address to dqv2008 although the edition is jw.
TEST_F(DecideUpdateTest, ChosenLineWithOptionTakesTheDqvDirectory) {
  Reference("tool.exe", 1, 1, 2008);  // now the third line is due and the oldest
  CheckFile("20.04.2008 patch0804.exe  tool.exe /dqv\r\n");
  ASSERT_TRUE(DecideUpdate(TDecideVariant::dvInternet));
  EXPECT_TRUE(Konfig.DqvPatch);
  EXPECT_EQ(Konfig.CheckFileUrl, "vendor.test/download/dqv2008/patch0804.exe");
}

TEST_F(DecideUpdateTest, SecondRunAfterThePatchChoosesTheNextOne) {
  CheckFile(WorkedExample("\r\n"));
  Reference("param.exe", 15, 1, 2008);  // the support program renewed the reference file
  ASSERT_TRUE(DecideUpdate(TDecideVariant::dvInternet));
  EXPECT_EQ(Konfig.DuePatchCount, 1);
  EXPECT_EQ(Konfig.PatchFileName, "patch0803.exe");
}

// The network run takes the patch from the communication directory: the address is its local path,
// the file must exist and is left in place.
TEST_F(DecideUpdateTest, NetworkVariantTakesThePatchFromTheCommunicationDirectory) {
  CheckFile(WorkedExample("\r\n"));
  WriteFile(Konfig.CommDir + "patch0801.exe", "patch");
  ASSERT_TRUE(DecideUpdate(TDecideVariant::dvNetwork));
  EXPECT_EQ(Konfig.CheckFileUrl, Konfig.CommDir + "patch0801.exe");
  EXPECT_TRUE(FileExists(Konfig.CommDir + "patch0801.exe"));  // left in place
  // A second run with the same reference dates chooses the same patch again.
  ASSERT_TRUE(DecideUpdate(TDecideVariant::dvNetwork));
  EXPECT_EQ(Konfig.PatchFileName, "patch0801.exe");
  EXPECT_TRUE(front_->Messages.empty());
}

// Each failure returns false; with messages on it shows exactly one information message with an OK
// button, or none for an unreadable check file, and with messages off it shows nothing.
TEST_F(DecideUpdateTest, FailuresAndTheirMessages) {
  const std::string check = "updates.txt";
  struct Case {
    const char* name;
    TDecideVariant variant;
    std::function<void(DecideUpdateTest&)> prepare;
    std::string message;  // empty: no message
  };
  // The expected texts are built now, from the Konfig that SetUp just filled, so they name the
  // directories that DecideUpdate uses.
  const std::vector<Case> cases = {
      {"check file missing", TDecideVariant::dvInternet, [](DecideUpdateTest&) {},
       "Keine Prüfdatei >" + Konfig.CommDir + check + "< gefunden, Update wird abgebrochen."},
      {"empty check file", TDecideVariant::dvNetwork, [](DecideUpdateTest& t) { t.CheckFile(""); },
       "Keine Prüfinformationen in >" + Konfig.CommDir + check +
           "< gefunden, Update wird abgebrochen."},
      {"check file starting with NUL", TDecideVariant::dvInternet,
       [](DecideUpdateTest& t) {
         // The length 17 keeps the NUL, so the text ends before any line, just as an empty file
         // does.
         t.CheckFile(
             std::string("\0"
                         "15.01.2008 a.exe",
                         17));
       },
       "Keine Prüfinformationen in >" + Konfig.CommDir + check +
           "< gefunden, Update wird abgebrochen."},
      {"unreadable check file", TDecideVariant::dvInternet,
       [](DecideUpdateTest& t) {
         // The check file exists but cannot be read; the run fails with no message at all.
         t.unreadable_ = std::make_unique<testkit::TUnreadableFile>(t.CheckPath());
       },
       ""},
      {"nothing due, internet", TDecideVariant::dvInternet,
       [](DecideUpdateTest& t) { t.CheckFile("01.01.2008 a.exe\r\n\r\n"); },
       "Keine Update notwendig. Sie haben den aktuellen Stand."},
      {"nothing due, network", TDecideVariant::dvNetwork,
       [](DecideUpdateTest& t) { t.CheckFile("   \r\n"); },
       "Keine Update notwendig. Sie haben den aktuellen Stand auf " + Konfig.StartDir},
      {"old copy cannot be deleted", TDecideVariant::dvInternet,
       [](DecideUpdateTest& t) {
         // The internet run must delete the old copy, and the read-only one cannot be deleted.
         t.CheckFile(WorkedExample("\r\n"));
         WriteFile(Konfig.CommDir + "patch0801.exe", "read-only copy");
         ::chmod((Konfig.CommDir + "patch0801.exe").c_str(), 0444);
       },
       "Kann Patchdatei " + Konfig.CommDir +
           "patch0801.exe nicht löschen. Update wird abgebrochen."},
      {"patch missing in the communication directory", TDecideVariant::dvNetwork,
       [](DecideUpdateTest& t) { t.CheckFile(WorkedExample("\r\n")); },
       "Die erforderliche Patchdatei " + Konfig.CommDir +
           "patch0801.exe ist nicht vorhanden.\rPatch kann nicht ausgeführt werden."},
      {"due line without a patch word, network", TDecideVariant::dvNetwork,
       [](DecideUpdateTest& t) { t.CheckFile("15.01.2008\r\n"); },
       "Die erforderliche Patchdatei " + Konfig.CommDir +
           " ist nicht vorhanden.\rPatch kann nicht ausgeführt werden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty communication directory, with any guard from an earlier case
    // dropped first.
    unreadable_.reset();
    testkit::RemoveTree(Konfig.CommDir);
    std::filesystem::create_directories(Konfig.CommDir);
    c.prepare(*this);
    // The prepared files also serve the run with messages off, which must fail in the same way but
    // stay silent.
    for (const bool show : {true, false}) {
      Konfig.ShowMessages = show;
      front_->Messages.clear();
      EXPECT_FALSE(DecideUpdate(c.variant));
      if (show && !c.message.empty()) {
        EXPECT_EQ(front_->Texts(), std::vector<std::string>{c.message});
        // Every failure message is informational with a single OK button.
        EXPECT_EQ(front_->Messages[0].Type, ui::mtInformation);
        EXPECT_EQ(front_->Messages[0].Buttons, ui::mbOK);
      } else {
        EXPECT_TRUE(front_->Messages.empty());
      }
    }
  }
}

}  // namespace
}  // namespace vantor
