// The INI reader that stands in for the profile-file functions.
#include "platform/sys/IniFile.h"

#include <gtest/gtest.h>

#include "support/UpdateTestKit.h"

namespace vantor::sys {
namespace {

TEST(IniFile, ParseInteger) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"0", 0},
      {"8080", 8080},
      {"-12", -12},
      {"+7", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"0x1F90", 8080},
      {"0X1f90", 8080},
      {"$1F90", 8080},
      {"$ffffffff", -1},
      {"0x100000000", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"0x1G", std::nullopt},
      {"", std::nullopt},
      {"yes", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TIniFile::ParseInteger(c.text), c.value) << c.text;
}

TEST(IniFile, LayoutRules) {
  const TIniFile ini = TIniFile::FromText(
      "; comment\r\n"
      "key=outside any section\r\n"
      "[Main]\r\n"
      "Name = first \r\n"
      "name=second\r\n"
      "quoted=\"  with blanks  \"\r\n"
      "single='x'\r\n"
      "half=\"open\r\n"
      "empty=\r\n"
      "novalue\r\n"
      "eq=a=b\r\n"
      "[main]\r\n"
      "late=ignored, the first section of a name counts\r\n"
      "[Other]\n"
      "name=other\n");
  EXPECT_EQ(ini.ReadString("MAIN", "NAME", "d"), "first");
  EXPECT_EQ(ini.ReadString("main", "quoted", "d"), "  with blanks  ");
  EXPECT_EQ(ini.ReadString("main", "single", "d"), "x");
  EXPECT_EQ(ini.ReadString("main", "half", "d"), "\"open");
  EXPECT_EQ(ini.ReadString("main", "empty", "d"), "");
  EXPECT_EQ(ini.ReadString("main", "novalue", "d"), "d");
  EXPECT_EQ(ini.ReadString("main", "eq", "d"), "a=b");
  EXPECT_EQ(ini.ReadString("main", "late", "d"), "d");
  EXPECT_EQ(ini.ReadString("other", "name", "d"), "other");
  EXPECT_EQ(ini.ReadString("", "key", "d"), "d");
  EXPECT_EQ(ini.ReadString("missing", "name", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("main", "name", 5), 5);  // not a number: default
  EXPECT_TRUE(ini.ReadBool("main", "missing", true));
}

TEST(IniFile, LongValuesAreCutAndMissingFilesAreEmpty) {
  const TIniFile ini = TIniFile::FromText("[s]\nk=" + std::string(5000, 'v') + "\n");
  EXPECT_EQ(ini.ReadString("s", "k", ""), std::string(TIniFile::kValueMax, 'v'));

  testkit::TScratchDir dir;
  EXPECT_EQ(TIniFile::Load(dir.Path() + "none.ini").ReadString("s", "k", "dflt"), "dflt");
  testkit::WriteFile(dir.Path() + "a.ini", "[S]\nK=from file\n");
  EXPECT_EQ(TIniFile::Load(dir.Path() + "a.ini").ReadString("s", "k", ""), "from file");
}

}  // namespace
}  // namespace vantor::sys
