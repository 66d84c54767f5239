// CRC-32 against zlib's crc32 over lengths and alignments that reach every path (table head
// and tail, 64-byte folding steps, 16-byte folds, the remainder), continued from registers
// other than the initial one.

#include "unzip/VzCrc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace vantor {
namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
}

TEST(VzCrc32, MatchesZlibAtEveryLengthAndAlignment) {
  std::mt19937 rng(42);
  std::vector<uint8_t> data(70000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (int i = 0; i < 200; ++i) lengths.push_back(rng() % 65000);
  lengths.push_back(65536);
  for (size_t n : lengths) {
    for (size_t offset : {0, 1, 3, 7, 8, 13, 15}) {
      const uint8_t* p = data.data() + offset;
      // zlib's interface complements on entry and exit; ours keeps the register.
      const uint32_t expected = ZlibCrc(0, p, n);
      ASSERT_EQ(~VzCrc32Update(0xFFFFFFFFu, p, n), expected)
          << "length " << n << " offset " << offset;
      ASSERT_EQ(~VzCrc32UpdatePortable(0xFFFFFFFFu, p, n), expected) << "length " << n;
    }
  }
}

TEST(VzCrc32, ContinuesFromAnyRegisterInPieces) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(200000);
  for (auto& b : data) b = static_cast<uint8_t>(rng() % 5);  // many equal bytes
  const uint32_t whole = ZlibCrc(0, data.data(), data.size());
  for (int trial = 0; trial < 50; ++trial) {
    uint32_t ours = 0xFFFFFFFFu;
    size_t at = 0;
    while (at < data.size()) {
      const size_t n = std::min<size_t>(data.size() - at, rng() % (trial < 25 ? 200 : 40000));
      ours = VzCrc32Update(ours, data.data() + at, n);
      at += n;
    }
    ASSERT_EQ(~ours, whole);
  }
}

TEST(VzCrc32, KnownValues) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(~VzCrc32Update(0xFFFFFFFFu, check, 9), 0xCBF43926u);
  std::vector<uint8_t> zeros(1000, 0);
  EXPECT_EQ(~VzCrc32Update(0xFFFFFFFFu, zeros.data(), zeros.size()),
            ZlibCrc(0, zeros.data(), 1000));
  std::vector<uint8_t> ones(1000, 0xFF);
  EXPECT_EQ(~VzCrc32Update(0xFFFFFFFFu, ones.data(), ones.size()), ZlibCrc(0, ones.data(), 1000));
}

TEST(VzAdler32, MatchesZlib) {
  std::mt19937 rng(3);
  std::vector<uint8_t> data(100000);
  for (auto& b : data) b = static_cast<uint8_t>(rng() | 0xF0);  // large bytes stress the sums
  for (size_t n : {0, 1, 7, 8, 9, 5551, 5552, 5553, 100000}) {
    EXPECT_EQ(VzAdler32Update(1, data.data(), n),
              static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(n))));
  }
  // From an odd address and with a running value that is not the start value.
  const uint32_t start = static_cast<uint32_t>(adler32(1, data.data(), 3));
  EXPECT_EQ(VzAdler32Update(start, data.data() + 3, 99997),
            static_cast<uint32_t>(adler32(1, data.data(), 100000)));
}

}  // namespace
}  // namespace vantor
