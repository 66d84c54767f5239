// The message table, a number filled into its patterns, the coded exceptions and the
// percentage rule.
#include "unzip/VzConst.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "unzip/VzExcept.h"

namespace vantor {
namespace {

// Codes with no text, including zero, negative codes and the largest int, give an empty string
// rather than an error. Some texts hold a %d pattern for VzFormatNumber.
TEST(LookupMessage, ReturnsTheTableTextOrNothing) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {1, "Cannot extract file - newer version required"},
      {9, "Process aborted by user"},
      {14, "Insert disk number %d of the spanned disk set"},
      {23, "Failed CRC Check"},
      {28, "Invalid file - not a PKZip file"},
      {35, "Unhandled Archive Type"},
      {37, "Insert span number %d of the spanned file set"},
      {38, "Error creating Log File"},
      {103, "Reduced"},
      {106, "Reduced"},
      {312, " extracted "},
      {316, " logging "},
      {401, "Bad CRC"},
      {402, "Bad File Size"},
      {513, "Unhandled Entity"},
      // Codes the table does not hold yield nothing.
      {0, ""},
      {39, ""},
      {44, ""},
      {-1, ""},
      {514, ""},
      {INT32_MAX, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupMessage(c.code), c.text) << c.code;
}

// Only the range -10 to 999 is scanned. Each text found must also fit in 255 bytes.
TEST(LookupMessage, TableHolds146DistinctEntries) {
  std::set<int> present;
  for (int code = -10; code < 1000; ++code)
    if (!LookupMessage(code).empty()) present.insert(code);
  EXPECT_EQ(present.size(), 146u);
  for (int code : present) EXPECT_LE(LookupMessage(code).size(), 255u) << code;
}

// The %d in the pattern is replaced by the number, and the rest of the text stays as it is.
TEST(VzFormatNumber, FillsTheNumberIntoThePattern) {
  EXPECT_EQ(VzFormatNumber("Insert disk number %d of the spanned disk set", 3),
            "Insert disk number 3 of the spanned disk set");
}

// Throws a default-made E and catches it as EVzException, so a class that does not derive from it
// escapes and fails the test. The code and what() must both match the table.
template <typename E>
void ExpectCoded(int code) {
  try {
    throw E();
  } catch (const EVzException& e) {
    EXPECT_EQ(e.ErrorCode, code);
    EXPECT_EQ(std::string(e.what()), LookupMessage(code));
  }
}

TEST(EVzException, CodedClassesCarryTheirCodeAndTableText) {
  ExpectCoded<EVzZipVersion>(1);
  ExpectCoded<EVzZipInvalidMethod>(2);
  ExpectCoded<EVzZipNoExtraction>(3);
  ExpectCoded<EVzZipInvalidPassword>(4);
  ExpectCoded<EVzZipInvalidFactor>(6);
  ExpectCoded<EVzUserAbort>(9);
  ExpectCoded<EVzZipBadSpanStream>(13);
  ExpectCoded<EVzNoSuchDirectory>(19);
  ExpectCoded<EVzBadStream>(21);
  ExpectCoded<EVzZipBadCRC>(23);
  ExpectCoded<EVzFileNotFound>(25);
  ExpectCoded<EVzZipInvalidLFH>(26);
  ExpectCoded<EVzNoArchive>(27);
  ExpectCoded<EVzZipInvalid>(28);
  ExpectCoded<EVzReadError>(29);
  ExpectCoded<EVzUnhandledType>(35);
  ExpectCoded<EVzNoCabinetDll>(50);
}

// A zero or negative total and a negative part give 0; a part above the total gives 100; other
// results are cut down, not rounded (2 of 3 gives 66).
TEST(VzPercentage, FollowsTheRule) {
  struct Case {
    int64_t part, total;
    int expected;
  } cases[] = {
      {5, 0, 0},
      {7, 7, 100},
      {1, 3, 33},
      {2, 3, 66},
      {0, 10, 0},
      {9, 10, 90},
      {11, 10, 100},
      {5, -4, 0},
      {-3, 10, 0},
      {99, 100, 99},
      // Large totals are scaled by 256 first (with rounding of both values).
      {16384000, 16384000, 100},
      // Unscaled this would be 49; scaled it is 32000 of 64000.
      {8192000, 16384001, 50},
      {int64_t{1} << 40, int64_t{1} << 41, 50},
      // Scaling rounds a part one byte short of a large total up to it.
      {(int64_t{1} << 41) - 1, int64_t{1} << 41, 100},
      {(int64_t{1} << 41) - 256, int64_t{1} << 41, 99},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VzPercentage(c.part, c.total), c.expected) << c.part << "/" << c.total;
}

}  // namespace
}  // namespace vantor
