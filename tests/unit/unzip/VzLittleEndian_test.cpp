// Little-endian loads at any address and the bounded record cursor.
#include "unzip/VzLittleEndian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vantor {
namespace {

// Every width at every offset of a buffer: the lowest byte comes first, whatever the address.
TEST(VzLoadLe, ReadsTheLowestByteFirstAtAnyAddress) {
  uint8_t bytes[24];
  for (int i = 0; i < 24; ++i) bytes[i] = static_cast<uint8_t>(0x11 * (i + 1));
  for (int at = 0; at + 8 <= 24; ++at) {
    SCOPED_TRACE(at);
    uint64_t expected = 0;
    for (int k = 7; k >= 0; --k) expected = (expected << 8) | bytes[at + k];
    EXPECT_EQ(VzLoadLe64(bytes + at), expected);
    EXPECT_EQ(VzLoadLe32(bytes + at), static_cast<uint32_t>(expected));
    EXPECT_EQ(VzLoadLe16(bytes + at), static_cast<uint16_t>(expected));
  }
}

TEST(TVzLeCursor, ReadsLittleEndianAndFailsStickyPastTheEnd) {
  const uint8_t bytes[] = {0x50, 0x4B, 0x05, 0x06, 0x34, 0x12, 0xAA};
  TVzLeCursor c(bytes, sizeof bytes);
  EXPECT_EQ(c.U32(), 0x06054B50u);
  EXPECT_EQ(c.U16(), 0x1234u);
  EXPECT_TRUE(c.Ok());
  EXPECT_EQ(c.U16(), 0u);  // only one byte left: fails, yields zero
  EXPECT_FALSE(c.Ok());
  EXPECT_EQ(c.U8(), 0u);  // stays failed even though a byte would fit
  EXPECT_FALSE(c.Ok());
  EXPECT_EQ(c.Remaining(), 0u);

  TVzLeCursor d(bytes, sizeof bytes);
  EXPECT_EQ(d.Bytes(3), "PK\x05");
  d.Skip(5);
  EXPECT_FALSE(d.Ok());
  EXPECT_EQ(d.Bytes(1), "");
}

}  // namespace
}  // namespace vantor
