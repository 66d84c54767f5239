// Member names: code page 437, the last part of a path and the extension.
#include "unzip/VzNames.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

TEST(VzCp437ToUtf8, ConvertsTheHighHalfAndKeepsAscii) {
  struct Case {
    std::string oem, utf8;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"M\x81LLER.TXT", "M\xC3\xBCLLER.TXT"},      // u umlaut
      {"\x82T\x82.DAT", "\xC3\xA9T\xC3\xA9.DAT"},  // e acute
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xE2\x94\x9C\xE2\x95\x9D\xE2\x94\x9C\xC6\x92"
       "e"},
      {"\xE1", "\xC3\x9F"},      // sharp s
      {"\xFF", "\xC2\xA0"},      // no-break space
      {"\x9E", "\xE2\x82\xA7"},  // peseta sign
  };
  for (const Case& c : cases) EXPECT_EQ(VzCp437ToUtf8(c.oem), c.utf8) << c.oem;
}

TEST(VzNames, LastPartAndExtension) {
  EXPECT_EQ(VzLastNamePart("a/b\\c.txt", false), "c.txt");
  EXPECT_EQ(VzLastNamePart("C:x.txt", true), "x.txt");
  EXPECT_EQ(VzLastNamePart("C:x.txt", false), "C:x.txt");
  EXPECT_EQ(VzLastNamePart("dir/", false), "");
  EXPECT_EQ(VzUpperExtension("/tmp/a.b/archive.Zip"), ".ZIP");
  EXPECT_EQ(VzUpperExtension("/tmp/a.b/archive"), "");
  EXPECT_EQ(VzUpperExtension("data.tar.gz"), ".GZ");
  EXPECT_EQ(VzUpperAscii("abc\xC3\xA4xyz"), "ABC\xC3\xA4XYZ");
}

}  // namespace
}  // namespace vantor
