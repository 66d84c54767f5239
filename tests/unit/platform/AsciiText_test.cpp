// The shared text rules: ASCII-only case, trimming, and line splitting that keeps every byte.
#include "platform/sys/AsciiText.h"

#include <gtest/gtest.h>

namespace vantor::sys {
namespace {

TEST(AsciiCase, OnlyAsciiLettersChange) {
  // "Grüße" in UTF-8 and Latin-1 bytes: the bytes above 127 stay as they are.
  EXPECT_EQ(LowerAscii("GR\xC3\x9C\xC3\x9F"
                       "E /V=JW [Zz]"),
            "gr\xC3\x9C\xC3\x9F"
            "e /v=jw [zz]");
  EXPECT_EQ(UpperAscii("gr\xFC\xDF"
                       "e @`{"),
            "GR\xFC\xDF"
            "E @`{");
  EXPECT_TRUE(StartsWithNoCase("Content-Type: x", "content-TYPE"));
  EXPECT_FALSE(StartsWithNoCase("Cont", "content"));
}

TEST(Trim, EachRuleTakesItsCharactersFromTheRightEnds) {
  const struct {
    std::string_view text;
    std::string_view trim, trimRight, controls;
  } cases[] = {
      {"", "", "", ""},
      {" \t\r\n", "", "", ""},
      {"  a b \t", "a b", "  a b", "a b"},
      {"\r\nline\r\n", "line", "\r\nline", "line"},
      // Other controls are blanks only to TrimControls; bytes above 127 to none.
      {"\x01\x1F x \x7F\x0B", "\x01\x1F x \x7F\x0B", "\x01\x1F x \x7F\x0B", "x \x7F"},
      {"\xA0word\xA0", "\xA0word\xA0", "\xA0word\xA0", "\xA0word\xA0"},
      {std::string_view("\0a\0", 3), std::string_view("\0a\0", 3), std::string_view("\0a\0", 3),
       "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(Trim(c.text), c.trim);
    EXPECT_EQ(TrimRight(c.text), c.trimRight);
    EXPECT_EQ(TrimControls(c.text), c.controls);
  }
  EXPECT_EQ(Trim(" \t x \r ", " \t"), "x \r");
  EXPECT_EQ(TrimRight("header: v \r\n", "\r\n "), "header: v");
}

TEST(SplitLines, LinesKeepTheirEndsAndGiveTheTextBack) {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  const struct {
    std::string_view text, ends;
    Lines lines;
  } cases[] = {
      {"", "\r\n", {}},
      {"one", "\r\n", {{"one", ""}}},
      {"a\r\nb\nc\rd", "\r\n", {{"a", "\r\n"}, {"b", "\n"}, {"c", "\r"}, {"d", ""}}},
      {"\n\r\r\n\n", "\r\n", {{"", "\n"}, {"", "\r"}, {"", "\r\n"}, {"", "\n"}}},
      {"a\r", "\r\n", {{"a", "\r"}}},
      // LF only: a CR is part of its line, also right before the LF.
      {"a\r\nb\rc\n", "\n", {{"a\r", "\n"}, {"b\rc", "\n"}}},
      // CR only: a CR LF is a CR end and a line that starts with LF.
      {"a\r\nb", "\r", {{"a", "\r"}, {"\nb", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    Lines got;
    std::string joined;
    for (const TTextLine& line : SplitLines(c.text, c.ends)) {
      got.emplace_back(line.Text, line.End);
      joined += std::string(line.Text) + std::string(line.End);
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(joined, c.text);
  }
}

}  // namespace
}  // namespace vantor::sys
