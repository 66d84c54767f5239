// Status texts of the scheduler's codes and the conversion to and from UTF-16.
#include "schedule/AuxProcs.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

// A code with a text overwrites whatever the string held, even a non-empty one. The last three
// codes have no text, so the string passed in stays as it was, empty or not. Codes are written
// unsigned and cast to int32_t for the call, because several have the top bit set.
TEST(TaskStatusText, KnownCodesGiveTheirTextOthersLeaveTheText) {
  struct Case {
    uint32_t code;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {0x80041315u, "", "Der erforderliche \"Task Scheduler Service\" ist nicht gestartet."},
      {0x8004130Cu, "x",
       "Der erforderliche \"Task Scheduler Service\" ist auf Ihrem Computer nicht installiert."},
      {0x00041300u, "", "The task is ready to run at its next scheduled time."},
      {0x00041308u, "", "Event triggers dont have set run times."},
      {0x80070057u, "alt", "Die übergebenen Alarmdaten sind nicht plausibel."},
      {0x8007000Eu, "", "Nicht genügend Speicher vorhanden."},
      {0x80004005u, "", ""},
      {0x80004005u, "Fehler beim Löschen", "Fehler beim Löschen"},
      {0x00041309u, "unverändert", "unverändert"},
      {0u, "leer", "leer"},
  };
  for (const Case& c : cases) {
    std::string text = c.before;
    TaskStatusText(static_cast<int32_t>(c.code), text);
    EXPECT_EQ(text, c.after) << std::hex << c.code;
  }
}

// Input that is not valid UTF-8 becomes U+FFFD: a lone 0xFF, a sequence cut off at the end, and
// each byte of an overlong form. A four-byte character becomes a surrogate pair.
TEST(ToWide, ConvertsWholeTextsOfAnyLength) {
  EXPECT_EQ(ToWide("Prüfung"), u"Prüfung");
  EXPECT_EQ(ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  // The explicit length 5 keeps the string from ending before the cut-off sequence.
  EXPECT_EQ(ToWide(std::string("a\xFF"
                               "b\xE2\x82",
                               5)),
            u"a\uFFFDb\uFFFD");
  EXPECT_EQ(ToWide(std::string("\xC0\xAF", 2)), u"\uFFFD\uFFFD") << "overlong forms are refused";
  const std::string longText(2000, 'x');
  EXPECT_EQ(ToWide(longText).size(), 2000u);
  // Both results are held at once, so each must keep its own text, and the 2000-character string
  // must come through whole.
  const std::u16string first = ToWide("eins");
  const std::u16string second = ToWide("zwei");
  EXPECT_EQ(first, u"eins") << "each conversion keeps its own text";
  EXPECT_EQ(FromWide(u"Prüfung \U0001F600"), "Prüfung \xF0\x9F\x98\x80");
  // A lone surrogate in the input becomes the three UTF-8 bytes of U+FFFD.
  EXPECT_EQ(FromWide(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vantor
