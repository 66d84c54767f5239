// The display-free parts of the fltk front: wrapping message texts, literal labels, and where
// a window is placed over its owner or on the screen.
#include "platform/ui/fltk/FltkFront.h"

#include <gtest/gtest.h>

#include "platform/ui/fltk/FltkText.h"

namespace vantor::ui::fltk {
namespace {

// Every byte is 10 pixels wide.
int Measure(const std::string& s) {
  return static_cast<int>(s.size()) * 10;
}

TEST(WrapText, BreaksAtBlanksThenInsideLongWords) {
  const struct {
    const char* Text;
    int Width;
    std::vector<std::string> Lines;
  } cases[] = {
      {"kurz", 100, {"kurz"}},
      {"", 100, {""}},
      {"eins zwei drei", 100, {"eins zwei", "drei"}},
      {"Zeile eins\rZeile zwei", 200, {"Zeile eins", "Zeile zwei"}},
      {"a\r\nb\n\nc", 100, {"a", "b", "", "c"}},
      // A word longer than a line is cut where the line is full.
      {"/sehr/langer/Pfad", 60, {"/sehr/", "langer", "/Pfad"}},
      {"x /abcdefghij", 50, {"x", "/abcd", "efghi", "j"}},
      // Blanks at a break are dropped; leading blanks of a line stay.
      {"  eingerueckt", 200, {"  eingerueckt"}},
      {"ab    cd", 40, {"ab", "cd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(WrapText(c.Text, c.Width, Measure), c.Lines);
  }
}

TEST(WrapText, NeverCutsInsideAUtf8Sequence) {
  // "äöüß" is eight bytes; four fit a line of 40.
  const auto lines = WrapText("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 40, Measure);
  EXPECT_EQ(lines, (std::vector<std::string>{"\xC3\xA4\xC3\xB6", "\xC3\xBC\xC3\x9F"}));
  // A line too narrow for one character still takes one.
  EXPECT_EQ(WrapText("\xE2\x82\xAC", 5, Measure), std::vector<std::string>{"\xE2\x82\xAC"});
}

TEST(LiteralLabel, DoublesEveryAt) {
  EXPECT_EQ(LiteralLabel("/data/Kunde@Firma/Daten & Co"), "/data/Kunde@@Firma/Daten & Co");
  EXPECT_EQ(LiteralLabel("@@x@"), "@@@@x@@");
  EXPECT_EQ(LiteralLabel("ohne"), "ohne");
}

TEST(PlaceWindow, CentresOverTheOwnerElseOnTheScreen) {
  // A 350 x 93 box with a frame of 1, 1, 20, 1 on a 1280 x 1024 screen: centred on the screen
  // its client area begins at 465, 475.
  const TRect screen{0, 0, 1280, 1024};
  const TFrameExtents frame{1, 1, 20, 1};
  const struct {
    const char* Name;
    TRect Owner;
    bool HasOwner;
    int Left, Top;
  } cases[] = {
      {"no owner", {}, false, 465, 475},
      // Client areas centred on each other (the frames are alike).
      {"over the owner", {100, 100, 482, 345}, true, 166, 226},
      // Centred over the owner the frame would begin at x = -6: the left falls back.
      {"owner near the left edge", {20, 40, 300, 200}, true, 465, 93},
      {"owner off the left edge", {-300, 200, 482, 345}, true, 465, 326},
      // Above the screen the title bar would be cut: the top falls back.
      {"owner above the top", {300, -200, 482, 345}, true, 366, 475},
      // Past the right edge the box would be cut: the left falls back as well.
      {"owner off the right edge", {1100, 300, 482, 345}, true, 465, 426},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRect got = PlaceWindowOn(screen, frame, c.HasOwner ? &c.Owner : nullptr, 350, 93);
    EXPECT_EQ(got.Left, c.Left);
    EXPECT_EQ(got.Top, c.Top);
    EXPECT_EQ(got.Width, 350);
    EXPECT_EQ(got.Height, 93);
  }
}

}  // namespace
}  // namespace vantor::ui::fltk
