// The short-text helpers and the centring of message boxes.
#include "common/Messages.h"

#include <gtest/gtest.h>

#include "platform/ui/script/ScriptFront.h"

namespace vantor {
namespace {

// Texts are cut to at most 255 bytes; a UTF-8 character whose bytes would cross the limit is
// dropped whole, e.g. 254 bytes plus a two-byte character would end at 256, so only the 254
// remain.
TEST(ShortText, CutsAt255BytesButNeverInsideACharacter) {
  EXPECT_EQ(ShortText(std::string(300, 'x')).size(), 255u);
  // 254 ASCII bytes, then a two-byte character that would straddle the limit.
  const std::string text = std::string(254, 'a') + "\xC3\xA4" + "tail";
  EXPECT_EQ(ShortText(text), std::string(254, 'a'));
  EXPECT_EQ(ShortText("kurz"), "kurz");
}

// The value is rounded to the given decimals and padded on the left to the width; a longer result
// is never cut, and rounding may carry, as 99.999 becomes 100.00.
TEST(RealStr, FixedPointRightAligned) {
  struct Case {
    double value;
    int width, decimals;
    const char* expected;
  } cases[] = {
      {25, 12, 2, "       25.00"},       {-3.5, 4, 1, "-3.5"},
      {133.3333, 12, 2, "      133.33"}, {0.126, 5, 2, " 0.13"},
      {1234567.0, 3, 0, "1234567"},  // never cut
      {99.999, 12, 2, "      100.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RealStr(c.value, c.width, c.decimals), c.expected) << c.value;
}

// Bytes up to 32, NUL included, are removed at both ends; 160 and above stay; only the first 255
// bytes are looked at, so the x after 300 spaces is lost.
TEST(TrimCtl, DropsCodesUpTo32AtBothEnds) {
  EXPECT_EQ(TrimCtl(" \t\r\n "), "");
  EXPECT_EQ(TrimCtl(std::string("\0 abc \x01", 7)), "abc");
  EXPECT_EQ(TrimCtl("a b"), "a b");
  EXPECT_EQ(TrimCtl("abc\xA0"), "abc\xA0");             // code 160 is kept
  EXPECT_EQ(TrimCtl(std::string(300, ' ') + "x"), "");  // only the first 255 count
}

// Words count from 1; leading or repeated delimiters make no empty words, and 0 or a count past
// the last word gives an empty text.
TEST(NthWord, WordsAreRunsOutsideTheDelimiters) {
  struct Case {
    int n;
    const char* text;
    const char* delimiters;
    const char* expected;
  } cases[] = {
      {2, "a;;b;c", ";", "b"},   {1, ";;;first;x", ";", "first"}, {3, "a b c", " ", "c"},
      {4, "a b c", " ", ""},     {0, "a b c", " ", ""},           {1, "", " ", ""},
      {2, "a\tb c", " \t", "b"}, {1, "  x  ", " ", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(NthWord(c.n, c.text, c.delimiters), c.expected) << c.text;
}

// An empty path stays empty; otherwise a separator is added unless the path already ends in one,
// while LastPathPart splits at either slash on every platform.
TEST(PathTexts, AppendSeparatorAndLastPart) {
  std::string empty;
  AppendBackslash(empty);
  EXPECT_EQ(empty, "");
  const struct {
    std::string dir, expected;
  } cases[] = {
#ifdef _WIN32
      {"C:\\data", "C:\\data\\"},
      {"C:\\data\\", "C:\\data\\"},
      {"C:/data/", "C:/data/"},  // Windows takes either separator
      {"/data", "/data\\"},
#else
      {"/data", "/data/"},
      {"/data/", "/data/"},
      {"/data\\", "/data\\/"},  // a backslash is part of a name here
#endif
  };
  for (const auto& c : cases) {
    std::string dir = c.dir;
    AppendBackslash(dir);
    EXPECT_EQ(dir, c.expected) << c.dir;
  }

  EXPECT_EQ(LastPathPart("host/dir/file.zip"), "file.zip");
  EXPECT_EQ(LastPathPart("host\\dir\\file.zip"), "file.zip");
  EXPECT_EQ(LastPathPart("host/dir/"), "");
  EXPECT_EQ(LastPathPart("file.zip"), "file.zip");
  EXPECT_EQ(LastPathPart(""), "");
}

// A front that records where message boxes would be placed.
class RecordingFront : public ui::TScriptFront {
 public:
  // ShowMessage keeps the request it was given and answers Yes, so the test can check what the
  // dialog passed on and what it returned.
  RecordingFront() : TScriptFront("", "") {}
  int ShowMessage(const ui::TMessageRequest& request) override {
    last = request;
    return ui::mrYes;
  }
  ui::TMessageRequest last;
};

class FixedWindow : public ui::TWindowRef {
 public:
  std::string WindowName() const override { return "fTest"; }
  ui::TRect Bounds() const override { return {10, 20, 397, 162}; }
};

// Only the owner, the cut text and the buttons are checked, not the placement.
TEST(CenteredMessageDlg, PassesOwnerCutTextAndAnswer) {
  auto front = std::make_unique<RecordingFront>();
  RecordingFront* recorder = front.get();
  ui::SetFront(std::move(front));
  FixedWindow owner;
  const int answer = CenteredMessageDlg(&owner, std::string(300, 'q'), ui::mtConfirmation,
                                        ui::mbYes | ui::mbNo, 0);
  EXPECT_EQ(answer, ui::mrYes);
  EXPECT_EQ(recorder->last.Owner, &owner);
  EXPECT_EQ(recorder->last.Text.size(), 255u);
  EXPECT_EQ(recorder->last.Buttons, ui::mbYes | ui::mbNo);
  // The front is cleared at the end so later tests do not use the recorder.
  ui::SetFront(nullptr);
}

}  // namespace
}  // namespace vantor
