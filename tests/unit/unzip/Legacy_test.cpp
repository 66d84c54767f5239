// The shrink, reduce and implode decoders: real archives of independent producers, then
// hand-built streams for the traps of each format, the rejected corrupt inputs, the frame's
// input/output rules and the password check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../../fuzz/legacy_fuzz.h"
#include "support/Sha256.h"
#include "support/ZipLocal.h"
#include "unzip/VzCrc32.h"
#include "unzip/VzLegacy.h"

namespace vantor {
namespace {

using test::ReadLocalHeaders;
using test::ReadWholeFile;
using test::Sha256Hex;
using test::ZipLocalEntry;

constexpr const char* kCloakPassword = "cloak&dagger";

// ---------------------------------------------------------------------------------------
// Helpers

uint32_t Crc32(const std::vector<uint8_t>& data) {
  return ~VzCrc32Update(0xFFFFFFFF, data.data(), data.size());
}

// Writes bits least significant first, as the old methods read them.
class BitWriter {
 public:
  BitWriter& Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1u) << used_);
      used_ = (used_ + 1) % 8;
    }
    return *this;
  }
  // A Shannon-Fano code word: its first bit is the code's most significant one.
  BitWriter& Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bits((code >> i) & 1u, 1);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

struct DecodeResult {
  std::vector<uint8_t> Output;
  uint32_t Crc = 0;
};

TVzLegacyMember MemberFor(int method, size_t compressed, size_t uncompressed) {
  TVzLegacyMember m;
  m.Method = method;
  m.CompressedSize = static_cast<int64_t>(compressed);
  m.UncompressedSize = static_cast<int64_t>(uncompressed);
  return m;
}

DecodeResult DecodeBytes(const std::vector<uint8_t>& data, const TVzLegacyMember& member,
                         TVzZDecoder* decoder = nullptr) {
  TVzMemoryStream in(data);
  TVzMemoryStream out;
  DecodeResult r;
  r.Crc = DecodeLegacyMember(&in, &out, member, decoder);
  r.Output = out.Data();
  return r;
}

// Runs f and returns the error code and text of the EVzException it raises.
template <typename F>
std::pair<int, std::string> ErrorOf(F&& f) {
  try {
    f();
  } catch (const EVzException& e) {
    return {e.ErrorCode, e.what()};
  }
  return {-1, "no error"};
}

// One fixture member: its local header and compressed bytes.
struct FixtureMember {
  std::vector<uint8_t> Zip;
  ZipLocalEntry Entry;

  TVzLegacyMember Member() const {
    TVzLegacyMember m;
    m.CompressedSize = Entry.CompressedSize;
    m.UncompressedSize = Entry.UncompressedSize;
    m.Method = Entry.Method;
    m.DictionarySize = (Entry.Flags & 2) != 0 ? 8192 : 4096;
    m.TreeCount = (Entry.Flags & 4) != 0 ? 3 : 2;
    return m;
  }
  std::vector<uint8_t> Data() const {
    const auto from = Zip.begin() + static_cast<std::ptrdiff_t>(Entry.DataOffset);
    return {from, from + Entry.CompressedSize};
  }
  bool Encrypted() const { return (Entry.Flags & 1) != 0; }
};

FixtureMember LoadMember(const std::string& path, const std::string& name) {
  FixtureMember f;
  f.Zip = ReadWholeFile(path);
  for (const auto& e : ReadLocalHeaders(f.Zip))
    if (e.Name == name) {
      f.Entry = e;
      return f;
    }
  throw std::runtime_error(name + " not in " + path);
}

std::string TestData(const std::string& name) {
  return std::string(VANTOR_TEST_DATA) + "/" + name;
}

// Decodes a fixture member as the member extraction does: at its data offset, with a
// decoder for an encrypted one.
DecodeResult DecodeFixture(const FixtureMember& f, const std::string& password = kCloakPassword) {
  TVzMemoryStream in(f.Zip);
  in.SetPosition(static_cast<int64_t>(f.Entry.DataOffset));
  TVzMemoryStream out;
  std::unique_ptr<TVzZDecoder> decoder;
  if (f.Encrypted())
    decoder = std::make_unique<TVzZDecoder>(password, true, f.Entry.Crc32, &in, 3, nullptr);
  DecodeResult r;
  r.Crc = DecodeLegacyMember(&in, &out, f.Member(), decoder.get());
  r.Output = out.Data();
  return r;
}

// ---------------------------------------------------------------------------------------
// Archives of independent producers

struct FixtureCase {
  const char* Archive;
  const char* Member;
  const char* Sha256;
};

class LegacyFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(LegacyFixture, DecodesToTheManifestDigest) {
  const FixtureCase& c = GetParam();
  const FixtureMember f = LoadMember(TestData(c.Archive), c.Member);
  ASSERT_GE(f.Entry.Method, 1);
  ASSERT_LE(f.Entry.Method, 6);
  const DecodeResult r = DecodeFixture(f);
  EXPECT_EQ(r.Output.size(), f.Entry.UncompressedSize);
  EXPECT_EQ(Sha256Hex(r.Output), c.Sha256);
  EXPECT_EQ(r.Crc, f.Entry.Crc32);
}

constexpr const char* kRepeat = "f78c276b76e2a84c4f4e07917ad7ab83e2ca7751310598cbc66a3337892e5a35";
constexpr const char* kProse = "f52e5ddc76abe738e38a991bf67b6c319132d4d0a9604182d9d113996332f706";
constexpr const char* kMixed = "064340272dfb497146041dbe2c7ddb5ac894b01343d4dacdedc148003f81cb8c";
constexpr const char* kTiny = "26e17b9bf9a3db02c43c751a0611ef5a50f540a4209ea1c436e862ee56228fc8";

// Every shrunk, reduced and imploded member of the copied fixtures (their stored members
// belong to the stored copy, not to these decoders).
INSTANTIATE_TEST_SUITE_P(Fixtures, LegacyFixture,
                         testing::Values(FixtureCase{"shrink.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"shrink.zip", "prose.txt", kProse},
                                         FixtureCase{"shrink.zip", "mixed.bin", kMixed},
                                         FixtureCase{"shrink.zip", "tiny.txt", kTiny},
                                         FixtureCase{"reduce1.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"reduce1.zip", "prose.txt", kProse},
                                         FixtureCase{"reduce1.zip", "mixed.bin", kMixed},
                                         FixtureCase{"reduce2.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"reduce2.zip", "prose.txt", kProse},
                                         FixtureCase{"reduce2.zip", "mixed.bin", kMixed},
                                         FixtureCase{"reduce3.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"reduce3.zip", "prose.txt", kProse},
                                         FixtureCase{"reduce3.zip", "mixed.bin", kMixed},
                                         FixtureCase{"reduce4.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"reduce4.zip", "prose.txt", kProse},
                                         FixtureCase{"reduce4.zip", "mixed.bin", kMixed},
                                         FixtureCase{"implode_4k2.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"implode_4k2.zip", "prose.txt", kProse},
                                         FixtureCase{"implode_4k2.zip", "mixed.bin", kMixed},
                                         FixtureCase{"implode_4k2.zip", "tiny.txt", kTiny},
                                         FixtureCase{"implode_4k3.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"implode_4k3.zip", "prose.txt", kProse},
                                         FixtureCase{"implode_4k3.zip", "mixed.bin", kMixed},
                                         FixtureCase{"implode_4k3.zip", "tiny.txt", kTiny},
                                         FixtureCase{"implode_8k2.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"implode_8k2.zip", "prose.txt", kProse},
                                         FixtureCase{"implode_8k2.zip", "mixed.bin", kMixed},
                                         FixtureCase{"implode_8k2.zip", "tiny.txt", kTiny},
                                         FixtureCase{"implode_8k3.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"implode_8k3.zip", "prose.txt", kProse},
                                         FixtureCase{"implode_8k3.zip", "mixed.bin", kMixed},
                                         FixtureCase{"implode_8k3.zip", "tiny.txt", kTiny},
                                         FixtureCase{"cloak_shrink.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"cloak_shrink.zip", "mixed.bin", kMixed},
                                         FixtureCase{"cloak_shrink.zip", "tiny.txt", kTiny},
                                         FixtureCase{"cloak_reduce2.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"cloak_reduce2.zip", "mixed.bin", kMixed},
                                         FixtureCase{"cloak_implode8k2.zip", "repeat.txt", kRepeat},
                                         FixtureCase{"cloak_implode8k2.zip", "mixed.bin", kMixed},
                                         FixtureCase{"cloak_implode8k2.zip", "tiny.txt", kTiny}),
                         [](const testing::TestParamInfo<FixtureCase>& info) {
                           std::string name =
                               std::string(info.param.Archive) + "_" + info.param.Member;
                           std::replace_if(
                               name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); },
                               '_');
                           return name;
                         });

// Old DOS archives from public repositories (read in place, never copied): every legacy
// member listed in their manifest.  They live outside the repository, so where they are
// absent the test is skipped with the reason (ctest lists it as skipped: a ctest entry of its
// own), unless VANTOR_REQUIRE_PUBLIC_FIXTURES is set, which makes their absence a failure.
TEST(LegacyPublicArchives, DecodeToTheManifestDigests) {
  const char* fromEnv = std::getenv("VANTOR_FIXTURES_PUBLIC");
  const std::string dir = fromEnv != nullptr ? fromEnv : VANTOR_FIXTURES_PUBLIC;
  std::ifstream manifest(dir + "/MANIFEST.tsv");
  if (!manifest) {
    const char* required = std::getenv("VANTOR_REQUIRE_PUBLIC_FIXTURES");
    if (required != nullptr && *required != '\0')
      FAIL() << "public archives required but not present in " << dir;
    GTEST_SKIP() << "public archives not present in " << dir
                 << " (set VANTOR_FIXTURES_PUBLIC to their folder)";
  }
  std::string line;
  std::getline(manifest, line);  // column names
  int decoded = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> col;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) col.push_back(field);
    ASSERT_GE(col.size(), 7u) << line;
    if (col[2].size() != 1 || col[2][0] < '1' || col[2][0] > '6') continue;
    SCOPED_TRACE(col[0] + " " + col[1]);
    const FixtureMember f = LoadMember(dir + "/" + col[0], col[1]);
    const DecodeResult r = DecodeFixture(f);
    EXPECT_EQ(Sha256Hex(r.Output), col[6]);
    EXPECT_EQ(r.Crc, f.Entry.Crc32);
    ++decoded;
  }
  EXPECT_GT(decoded, 0);
}

// ---------------------------------------------------------------------------------------
// Unshrink

// Shrunk codes, 9 bits wide unless a test widens them.
std::vector<uint8_t> ShrinkStream(const std::vector<uint32_t>& codes, int width = 9) {
  BitWriter w;
  for (uint32_t code : codes) w.Bits(code, width);
  return w.Bytes();
}

std::vector<uint8_t> Text(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(Unshrink, PartialClearReusesTheFreedCodesFromTheLowest) {
  // Table before the clear: 257 "ab", 258 "bc", 259 "ca", 260 "abd" (prefix 257).  The
  // clear frees the leaves 258, 259, 260 and keeps 257, the prefix of 260.  The next entries
  // must land in 258, 259, 260, 261 in that order.
  const std::vector<uint32_t> codes = {
      'a', 'b', 'c', 257, 'd',  // a b c ab d
      256, 2,                   // partial clear
      'e',                      // e      (258 = "de")
      258,                      // de     (259 = "ed")
      259,                      // ed     (260 = "dee")
      260,                      // dee    (261 = "edd")
      261,                      // edd    (262 = "deee")
      263,                      // the next free code, not yet defined: "edd" + "e"
      257,                      // ab, kept by the clear
  };
  const std::string expected =
      "abcabd"
      "e"
      "de"
      "ed"
      "dee"
      "edd"
      "edde"
      "ab";
  const auto data = ShrinkStream(codes);
  const DecodeResult r = DecodeBytes(data, MemberFor(1, data.size(), expected.size()));
  EXPECT_EQ(std::string(r.Output.begin(), r.Output.end()), expected);
  EXPECT_EQ(r.Crc, Crc32(Text(expected)));
}

TEST(Unshrink, WidensCodesOnRequest) {
  // 'x' 'y', then 256 1: every later code is 10 bits wide.
  BitWriter w;
  w.Bits('x', 9).Bits('y', 9).Bits(256, 9).Bits(1, 9).Bits(257, 10).Bits('z', 10);
  const DecodeResult r = DecodeBytes(w.Bytes(), MemberFor(1, w.Bytes().size(), 5));
  EXPECT_EQ(std::string(r.Output.begin(), r.Output.end()), "xyxyz");
}

// ---------------------------------------------------------------------------------------
// Unreduce

// A reduced stream with every follower set empty, so each byte is 8 raw bits.
class ReduceWriter {
 public:
  ReduceWriter() {
    for (int i = 0; i < 256; ++i) w_.Bits(0, 6);
  }
  ReduceWriter& Byte(uint8_t b) {
    w_.Bits(b, 8);
    return *this;
  }
  ReduceWriter& Literal(uint8_t b) {
    Byte(b);
    if (b == 144) Byte(0);
    return *this;
  }
  // A copy of length (3 or more) from distance back, for reduction factor f.
  ReduceWriter& Copy(int f, uint32_t distance, uint32_t length) {
    const uint32_t mask = 0xFFu >> f;
    const uint32_t d = distance - 1;
    const uint32_t l = length - 3;
    const uint32_t lowLength = std::min(l, mask);
    const uint32_t v = ((d >> 8) << (8 - f)) | lowLength;
    EXPECT_NE(v, 0u) << "length 3 at a distance below 257 cannot be coded";
    Byte(144).Byte(static_cast<uint8_t>(v));
    if (lowLength == mask) Byte(static_cast<uint8_t>(l - mask));
    Byte(static_cast<uint8_t>(d & 0xFF));
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return w_.Bytes(); }

 private:
  BitWriter w_;
};

TEST(Unreduce, LargeMemberWithCopiesAcrossTheWholeWindow) {
  // About 60 KB per factor, so the sliding window moves on many times; copies reach the
  // farthest distance each factor can code and use the longest lengths.
  for (int f = 1; f <= 4; ++f) {
    SCOPED_TRACE("factor " + std::to_string(f));
    const uint32_t maxDistance = 256u << f;
    const uint32_t maxLength = (0xFFu >> f) + 255 + 3;
    ReduceWriter w;
    std::vector<uint8_t> expected;
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245 + 12345;
      return (seed >> 16) & 0x7FFF;
    };
    while (expected.size() < 60000) {
      if (expected.size() < maxDistance || next() % 3 == 0) {
        const auto b = static_cast<uint8_t>(next() % 7 == 0 ? 144 : next());
        w.Literal(b);
        expected.push_back(b);
        continue;
      }
      const uint32_t distance = next() % 4 == 0 ? maxDistance : 1 + next() % maxDistance;
      uint32_t length = next() % 5 == 0 ? maxLength : 4 + next() % 40;
      w.Copy(f, distance, length);
      for (uint32_t i = 0; i < length; ++i)
        expected.push_back(expected[expected.size() - distance]);
    }
    const DecodeResult r =
        DecodeBytes(w.Bytes(), MemberFor(1 + f, w.Bytes().size(), expected.size()));
    ASSERT_EQ(r.Output.size(), expected.size());
    EXPECT_TRUE(r.Output == expected);
    EXPECT_EQ(r.Crc, Crc32(expected));
  }
}

TEST(Unreduce, FollowerSetsCodeBytesByTheirPredecessor) {
  // Byte 0 (the context at the start) follows with {'a', 'b', 'c'}: 2-bit indexes.
  // 'a' has an empty set (raw bytes); the set of 'c' is {'a'}: a 1-bit index.
  BitWriter w;
  for (int b = 255; b >= 0; --b) {
    if (b == 0) {
      w.Bits(3, 6).Bits('a', 8).Bits('b', 8).Bits('c', 8);
    } else if (b == 'c') {
      w.Bits(1, 6).Bits('a', 8);
    } else {
      w.Bits(0, 6);
    }
  }
  w.Bits(0, 1).Bits(2, 2);  // after 0: follower 2 = 'c'
  w.Bits(0, 1).Bits(0, 1);  // after 'c': follower 0 = 'a'
  w.Bits('z', 8);           // after 'a' (empty set): 8 raw bits, no flag bit
  const DecodeResult r = DecodeBytes(w.Bytes(), MemberFor(2, w.Bytes().size(), 3));
  EXPECT_EQ(std::string(r.Output.begin(), r.Output.end()), "caz");
}

// ---------------------------------------------------------------------------------------
// Explode

// Imploded streams with uniform trees: every literal code 8 bits (or literalBits), every
// length and distance code 6 bits.  With uniform lengths value v gets code
// (entries - 1 - v), also when the tree does not fill its code space.
class ImplodeWriter {
 public:
  ImplodeWriter(bool bigWindow, bool literalTree, int literalBits = 8)
      : big_(bigWindow), literals_(literalTree), literalBits_(literalBits) {
    if (literals_) UniformTree(256, literalBits_);
    UniformTree(64, 6);  // lengths
    UniformTree(64, 6);  // distances
  }
  ImplodeWriter& Literal(uint8_t b) {
    w_.Bits(1, 1);
    if (literals_)
      w_.Code(255u - b, literalBits_);
    else
      w_.Bits(b, 8);
    return *this;
  }
  ImplodeWriter& Copy(uint32_t distance, uint32_t length) {
    const int lowBits = big_ ? 7 : 6;
    const uint32_t d = distance - 1;
    const uint32_t l = length - (literals_ ? 3 : 2);
    w_.Bits(0, 1).Bits(d & ((1u << lowBits) - 1), lowBits);
    w_.Code(63u - (d >> lowBits), 6);
    w_.Code(63u - std::min(l, 63u), 6);
    if (l >= 63) w_.Bits(l - 63, 8);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return w_.Bytes(); }
  TVzLegacyMember Member(size_t uncompressed) const {
    TVzLegacyMember m = MemberFor(6, w_.Bytes().size(), uncompressed);
    m.DictionarySize = big_ ? 8192 : 4096;
    m.TreeCount = literals_ ? 3 : 2;
    return m;
  }

 private:
  void UniformTree(int entries, int length) {
    w_.Bits(static_cast<uint32_t>(entries / 16 - 1), 8);
    for (int i = 0; i < entries / 16; ++i) w_.Bits(0xF0u | static_cast<uint32_t>(length - 1), 8);
  }
  BitWriter w_;
  bool big_;
  bool literals_;
  int literalBits_;
};

TEST(Explode, WindowAndTreeVariants) {
  // The same copy means different things per variant: the raw low distance bits are 6 or 7
  // wide and the shortest match is 2 without a literal tree, 3 with one.
  for (const bool big : {false, true})
    for (const bool literalTree : {false, true}) {
      SCOPED_TRACE(std::string(big ? "8K" : "4K") + (literalTree ? " 3 trees" : " 2 trees"));
      ImplodeWriter w(big, literalTree);
      std::string expected;
      for (char c : std::string("abcdefgh")) {
        w.Literal(static_cast<uint8_t>(c));
        expected += c;
      }
      const uint32_t minMatch = literalTree ? 3 : 2;
      w.Copy(8, minMatch);  // the shortest match
      expected += expected.substr(0, minMatch);
      w.Copy(3, 70 + minMatch);  // length code 63 plus an extra byte; overlapping copy
      for (int i = 0; i < 70 + static_cast<int>(minMatch); ++i)
        expected += expected[expected.size() - 3];
      const DecodeResult r = DecodeBytes(w.Bytes(), w.Member(expected.size()));
      EXPECT_EQ(std::string(r.Output.begin(), r.Output.end()), expected);
    }
}

TEST(Explode, LongCodesAcrossInputBlocks) {
  // 16-bit literal codes (a sparse tree) for 6,000 literals, about 12 KB of codes: those
  // near each 4 KB input block border are decoded bit by bit, the others by look-up.
  ImplodeWriter w(true, true, 16);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 6000; ++i) {
    const auto b = static_cast<uint8_t>(i * 13 + i / 7);
    w.Literal(b);
    expected.push_back(b);
  }
  const DecodeResult r = DecodeBytes(w.Bytes(), w.Member(expected.size()));
  EXPECT_TRUE(r.Output == expected);
}

TEST(Explode, FarthestCopyOfTheLargeWindowAfterTheWindowMoved) {
  // 20,000 literals, then copies from exactly 8,192 back, repeatedly.
  ImplodeWriter w(true, false);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 20000; ++i) {
    const auto b = static_cast<uint8_t>(i * 7 + i / 251);
    w.Literal(b);
    expected.push_back(b);
  }
  for (int i = 0; i < 200; ++i) {
    w.Copy(8192, 200);
    for (int k = 0; k < 200; ++k) expected.push_back(expected[expected.size() - 8192]);
  }
  const DecodeResult r = DecodeBytes(w.Bytes(), w.Member(expected.size()));
  EXPECT_TRUE(r.Output == expected);
}

// ---------------------------------------------------------------------------------------
// Copies that reach before the start of output give zero bytes

TEST(LegacyCopies, BeforeTheStartOfOutputGiveZeroBytes) {
  {
    SCOPED_TRACE("reduced");
    ReduceWriter w;
    w.Literal('A').Copy(1, 10, 5);  // 5 bytes from 10 back, with 1 byte written
    const DecodeResult r = DecodeBytes(w.Bytes(), MemberFor(2, w.Bytes().size(), 6));
    EXPECT_EQ(r.Output, (std::vector<uint8_t>{'A', 0, 0, 0, 0, 0}));
  }
  {
    SCOPED_TRACE("imploded");
    ImplodeWriter w(false, false);
    w.Literal('A').Copy(3, 4);  // bytes -2, -1, then 'A' and the copy's own first byte
    const DecodeResult r = DecodeBytes(w.Bytes(), w.Member(5));
    EXPECT_EQ(r.Output, (std::vector<uint8_t>{'A', 0, 0, 'A', 0}));
  }
}

// ---------------------------------------------------------------------------------------
// Corrupt data that is refused

struct CorruptCase {
  const char* Name;
  int Method;
  std::vector<uint8_t> Data;
  const char* Message;
  int DictionarySize = 4096;
  int TreeCount = 2;
};

std::vector<uint8_t> ShrinkWidenedBeyond13Bits() {
  BitWriter w;
  w.Bits('a', 9);
  int width = 9;
  for (int i = 0; i < 5; ++i) {
    w.Bits(256, width).Bits(1, width);
    ++width;
  }
  w.Bits('b', width);
  return w.Bytes();
}

std::vector<uint8_t> FollowerSetOf(int count) {
  BitWriter w;
  w.Bits(static_cast<uint32_t>(count), 6);  // the set of byte 255
  for (int i = 0; i < 40; ++i) w.Bits(0, 8);
  return w.Bytes();
}

std::vector<uint8_t> FollowerIndexBeyondSet() {
  BitWriter w;
  for (int b = 255; b > 0; --b) w.Bits(0, 6);
  w.Bits(3, 6).Bits('a', 8).Bits('b', 8).Bits('c', 8);  // set of byte 0: 3 followers
  w.Bits(0, 1).Bits(3, 2);                              // index 3 of a 3-entry set
  w.Bits(0, 16);
  return w.Bytes();
}

std::vector<uint8_t> ImplodeTrees(std::vector<std::vector<uint8_t>> trees) {
  BitWriter w;
  for (const auto& tree : trees) {
    w.Bits(static_cast<uint32_t>(tree.size() - 1), 8);
    for (uint8_t b : tree) w.Bits(b, 8);
  }
  w.Bits(0, 32);
  return w.Bytes();
}

const std::vector<uint8_t> kUniform64 = {0xF5, 0xF5, 0xF5, 0xF5};  // 64 entries of 6 bits

std::vector<CorruptCase> CorruptCases() {
  return {
      {"ShrinkCodeWidthBeyond13Bits", 1, ShrinkWidenedBeyond13Bits(),
       "Invalid shrunk data: code width above 13 bits"},
      {"ShrinkFirstCodeNotAByte", 1, ShrinkStream({300, 'a'}),
       "Invalid shrunk data: first code is not a byte"},
      {"ShrinkUndefinedCode", 1, ShrinkStream({'a', 'b', 300}),
       "Invalid shrunk data: code is neither defined nor the next free code"},
      // 'a' 'b' 257: 257 = "ab", 258 = "ba"; both leaves are freed; 'c' then lands in 257
      // with 257 as its own prefix, and reading 257 walks in a circle.
      {"ShrinkChainLongerThanTheStack", 1, ShrinkStream({'a', 'b', 257, 256, 2, 'c', 257, 'd'}),
       "Invalid shrunk data: string longer than the stack"},
      {"ReduceFollowerSetAbove32", 2, FollowerSetOf(33),
       "Invalid reduced data: follower set of more than 32 bytes"},
      {"ReduceFollowerIndexBeyondItsSet", 3, FollowerIndexBeyondSet(),
       "Invalid reduced data: follower index beyond its set"},
      {"ExplodeTreeLongerThanItsTree", 6,
       ImplodeTrees({{0xF5, 0xF5, 0xF5, 0xF5, 0x05}, kUniform64}),
       "Invalid imploded data: tree description longer than its tree"},
      {"ExplodeLiteralTreeLongerThanItsTree", 6,
       ImplodeTrees({std::vector<uint8_t>(17, 0xF7), kUniform64, kUniform64}),
       "Invalid imploded data: tree description longer than its tree", 8192, 3},
      // 64 codes of one bit cannot exist.
      {"ExplodeTreeOverflowsItsCodeSpace", 6, ImplodeTrees({{0xF0, 0xF0, 0xF0, 0xF0}, kUniform64}),
       "Invalid imploded data: tree overflows its code space"},
      // Three 1-bit codes, the rest 6 bits: the overflow comes from the short codes.
      {"ExplodeTreeOverflowsWithFewShortCodes", 6,
       ImplodeTrees({kUniform64, {0x20, 0xF5, 0xF5, 0xF5, 0xC5}}),
       "Invalid imploded data: tree overflows its code space"},
  };
}

class LegacyCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(LegacyCorrupt, IsRefusedAsInvalidData) {
  const CorruptCase& c = GetParam();
  TVzLegacyMember m = MemberFor(c.Method, c.Data.size(), 100000);
  m.DictionarySize = c.DictionarySize;
  m.TreeCount = c.TreeCount;
  try {
    DecodeBytes(c.Data, m);
    FAIL() << "decoded without an error";
  } catch (const EVzLegacyDataError& e) {
    EXPECT_STREQ(e.what(), c.Message);
    EXPECT_EQ(e.ErrorCode, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, LegacyCorrupt, testing::ValuesIn(CorruptCases()),
                         [](const testing::TestParamInfo<CorruptCase>& info) {
                           return std::string(info.param.Name);
                         });

// ---------------------------------------------------------------------------------------
// The frame: sizes, input, output, progress

TEST(LegacyFrame, MethodsOtherThanOneToSixAreRefused) {
  for (int method : {0, 7, 8, 9, 10, 99, -1}) {
    SCOPED_TRACE(method);
    int asked = 0;
    std::vector<uint8_t> data(64, 0x55);
    TVzMemoryStream in(data);
    TVzZDecoder decoder("wrong", true, 0x12345678, &in, 3, [&asked](std::string& answer) {
      ++asked;
      answer = "x";
      return true;
    });
    const auto [code, text] =
        ErrorOf([&] { DecodeBytes(data, MemberFor(method, 64, 10), &decoder); });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(text, "Cannot extract file - unsupported compression method");
    EXPECT_EQ(asked, 0) << "no password is asked for a member that cannot be decoded";
  }
}

struct TruncatedCase {
  const char* Archive;
  const char* Member;
};

class LegacyTruncated : public testing::TestWithParam<TruncatedCase> {};

// Compressed data that ends early (the directory's compressed size is short) stops the
// decoder without an error of its own; the CRC then tells.
TEST_P(LegacyTruncated, EndsQuietlyAtTheEndOfTheCompressedData) {
  const FixtureMember f = LoadMember(TestData(GetParam().Archive), GetParam().Member);
  const DecodeResult full = DecodeFixture(f);
  const std::vector<uint8_t> data = f.Data();
  for (size_t cut : {size_t{0}, size_t{1}, size_t{3}, data.size() / 3, data.size() - 1}) {
    SCOPED_TRACE("compressed bytes " + std::to_string(cut));
    TVzLegacyMember m = f.Member();
    m.CompressedSize = static_cast<int64_t>(cut);
    DecodeResult r;
    ASSERT_NO_THROW(r = DecodeBytes(data, m));
    EXPECT_LT(r.Output.size(), full.Output.size());
    EXPECT_TRUE(std::equal(r.Output.begin(), r.Output.end(), full.Output.begin()))
        << "what was decoded is a prefix of the real output";
    EXPECT_NE(r.Crc, f.Entry.Crc32);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, LegacyTruncated,
                         testing::Values(TruncatedCase{"shrink.zip", "prose.txt"},
                                         TruncatedCase{"reduce3.zip", "prose.txt"},
                                         TruncatedCase{"implode_4k2.zip", "prose.txt"},
                                         TruncatedCase{"implode_8k3.zip", "prose.txt"}),
                         [](const testing::TestParamInfo<TruncatedCase>& info) {
                           std::string n = info.param.Archive;
                           return n.substr(0, n.find('.'));
                         });

TEST(LegacyFrame, ArchiveShorterThanTheCompressedSizeIsAReadError) {
  const FixtureMember f = LoadMember(TestData("implode_8k3.zip"), "prose.txt");
  std::vector<uint8_t> data = f.Data();
  data.resize(data.size() / 2);
  const auto [code, text] = ErrorOf([&] { DecodeBytes(data, f.Member()); });
  EXPECT_EQ(code, 29);
  EXPECT_EQ(text, "Error reading archive");
}

TEST(LegacyFrame, OutputStopsAtTheAnnouncedSize) {
  for (const char* archive : {"shrink.zip", "reduce2.zip", "implode_4k3.zip"}) {
    SCOPED_TRACE(archive);
    const FixtureMember f = LoadMember(TestData(archive), "prose.txt");
    const DecodeResult full = DecodeFixture(f);
    TVzLegacyMember m = f.Member();
    m.UncompressedSize = 1000;
    const DecodeResult r = DecodeBytes(f.Data(), m);
    ASSERT_EQ(r.Output.size(), 1000u);
    EXPECT_TRUE(std::equal(r.Output.begin(), r.Output.end(), full.Output.begin()));
  }
}

TEST(LegacyFrame, ReadsTheArchiveInBlocksOfAtMost4KAndNeverBeyondTheMember) {
  // A stream that records the size of each read.
  class CountingStream : public TVzMemoryStream {
   public:
    using TVzMemoryStream::TVzMemoryStream;
    int64_t Read(void* buffer, int64_t count) override {
      requests.push_back(count);
      return TVzMemoryStream::Read(buffer, count);
    }
    std::vector<int64_t> requests;
  };
  const FixtureMember f = LoadMember(TestData("reduce1.zip"), "prose.txt");
  std::vector<uint8_t> data = f.Data();
  data.resize(data.size() + 5000, 0xAA);  // whatever follows the member
  CountingStream in(data);
  TVzMemoryStream out;
  DecodeLegacyMember(&in, &out, f.Member(), nullptr);
  int64_t total = 0;
  for (int64_t n : in.requests) {
    EXPECT_LE(n, 4096);
    total += n;
  }
  EXPECT_EQ(total, f.Entry.CompressedSize);
}

TEST(LegacyFrame, ContinuesInTheNextSegmentOfASpannedSet) {
  const FixtureMember f = LoadMember(TestData("implode_8k3.zip"), "prose.txt");
  const DecodeResult full = DecodeFixture(f);
  const std::vector<uint8_t> data = f.Data();
  const size_t split = 5001;  // not on a block boundary
  TVzMemoryStream first(std::vector<uint8_t>(data.begin(), data.begin() + split));
  TVzMemoryStream second(std::vector<uint8_t>(data.begin() + split, data.end()));
  int opened = 0;
  TVzLegacyMember m = f.Member();
  m.OpenNextSegment = [&]() -> TVzStream* {
    ++opened;
    return &second;
  };
  TVzMemoryStream out;
  EXPECT_EQ(DecodeLegacyMember(&first, &out, m, nullptr), f.Entry.Crc32);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(out.Data() == full.Output);

  // Aborting the segment request ends the member with code 9.
  first.SetPosition(0);
  m.OpenNextSegment = []() -> TVzStream* { throw EVzUserAbort(); };
  TVzMemoryStream out2;
  EXPECT_EQ(ErrorOf([&] { DecodeLegacyMember(&first, &out2, m, nullptr); }).first, 9);
}

TEST(LegacyFrame, ReportsProgressPerOutputPieceOnlyWhenItChanges) {
  const FixtureMember f = LoadMember(TestData("shrink.zip"), "prose.txt");  // 102,400 bytes
  TVzLegacyMember m = f.Member();
  std::vector<int> reports;
  m.OnProgress = [&reports](int percent, bool&) { reports.push_back(percent); };
  const DecodeResult r = DecodeBytes(f.Data(), m);
  // Pieces of 32 KB: 32768, 65536, 98304, then the rest.
  EXPECT_EQ(reports, (std::vector<int>{32, 64, 96, 100}));

  const FixtureMember tiny = LoadMember(TestData("shrink.zip"), "tiny.txt");
  TVzLegacyMember t = tiny.Member();
  reports.clear();
  t.OnProgress = [&reports](int percent, bool&) { reports.push_back(percent); };
  DecodeBytes(tiny.Data(), t);
  EXPECT_EQ(reports, (std::vector<int>{100}));
}

TEST(LegacyFrame, ProgressOfALargeMemberSkipsRepeatedValues) {
  // 4 MB from a small imploded stream: 128 output pieces, each less than 1 %.
  ImplodeWriter w(true, false);
  w.Literal('x');
  size_t size = 1;
  while (size < (size_t{4} << 20)) {
    w.Copy(1, 320);  // the longest copy: 63 + 255 + 2
    size += 320;
  }
  std::vector<int> reports;
  TVzLegacyMember m = w.Member(size);
  m.OnProgress = [&reports](int percent, bool&) { reports.push_back(percent); };
  DecodeBytes(w.Bytes(), m);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), 100);
  EXPECT_TRUE(std::adjacent_find(reports.begin(), reports.end(), std::greater_equal<int>()) ==
              reports.end())
      << "each report differs from (and exceeds) the one before";
  EXPECT_LE(reports.size(), 100u);
}

TEST(LegacyFrame, AbortFromTheProgressCallbackIsCode9) {
  for (const char* archive : {"shrink.zip", "reduce4.zip", "implode_8k2.zip"}) {
    SCOPED_TRACE(archive);
    const FixtureMember f = LoadMember(TestData(archive), "prose.txt");
    TVzLegacyMember m = f.Member();
    int calls = 0;
    m.OnProgress = [&calls](int, bool& abort) {
      ++calls;
      abort = true;
    };
    const auto [code, text] = ErrorOf([&] { DecodeBytes(f.Data(), m); });
    EXPECT_EQ(code, 9);
    EXPECT_EQ(text, "Process aborted by user");
    EXPECT_EQ(calls, 1);
  }
}

// ---------------------------------------------------------------------------------------
// Encrypted members: the password check

struct PasswordCase {
  const char* Name;
  const char* Password;
  std::vector<const char*> Answers;  // handler answers in order; nullptr = abort
  bool HasHandler;
  int Retries;
  int ExpectedCode;  // 0: decodes
  int ExpectedQuestions;
};

class LegacyPassword : public testing::TestWithParam<PasswordCase> {};

TEST_P(LegacyPassword, TriesAsksAndGivesUp) {
  const PasswordCase& c = GetParam();
  const FixtureMember f = LoadMember(TestData("cloak_shrink.zip"), "mixed.bin");
  TVzMemoryStream in(f.Zip);
  in.SetPosition(static_cast<int64_t>(f.Entry.DataOffset));
  int asked = 0;
  TVzPasswordRequest handler;
  if (c.HasHandler)
    handler = [&](std::string& answer) {
      const char* a = asked < static_cast<int>(c.Answers.size()) ? c.Answers[asked] : "";
      ++asked;
      if (a == nullptr) return false;
      answer = a;
      return true;
    };
  TVzZDecoder decoder(c.Password, true, f.Entry.Crc32, &in, c.Retries, handler);
  TVzMemoryStream out;
  const auto [code, text] = ErrorOf(
      [&] { EXPECT_EQ(DecodeLegacyMember(&in, &out, f.Member(), &decoder), f.Entry.Crc32); });
  EXPECT_EQ(asked, c.ExpectedQuestions);
  if (c.ExpectedCode == 0) {
    EXPECT_EQ(code, -1) << text;
    EXPECT_EQ(Sha256Hex(out.Data()), kMixed);
    EXPECT_EQ(decoder.Password(), kCloakPassword);
  } else {
    EXPECT_EQ(code, c.ExpectedCode);
    EXPECT_EQ(text, LookupMessage(c.ExpectedCode));
    EXPECT_TRUE(out.Data().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyPassword,
    testing::Values(
        PasswordCase{"RightAtOnce", kCloakPassword, {}, true, 3, 0, 0},
        PasswordCase{"EmptyFirstThenAsked", "", {"wrong", kCloakPassword}, true, 3, 0, 2},
        PasswordCase{"WrongAfterAllRetries", "wrong", {"bad1", "bad2", "bad3"}, true, 3, 4, 2},
        PasswordCase{"RightAnswerTooLate", "wrong", {"bad1", kCloakPassword}, true, 2, 4, 1},
        PasswordCase{"AbortWhenAsked", "wrong", {nullptr}, true, 3, 9, 1},
        PasswordCase{"EmptyAnswer", "wrong", {""}, true, 3, 4, 1},
        PasswordCase{"NoHandler", "wrong", {}, false, 3, 4, 0},
        PasswordCase{"ZeroRetriesStillTriesOnce", kCloakPassword, {}, true, 0, 0, 0}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.Name); });

TEST(LegacyPassword, EachTryRereadsTheHeaderFromTheSamePlace) {
  // The header sits after 100 bytes of something else; a wrong first password must not
  // shift the data the second try reads.
  const FixtureMember f = LoadMember(TestData("cloak_implode8k2.zip"), "repeat.txt");
  std::vector<uint8_t> data(100, 0xEE);
  const auto member = f.Data();
  data.insert(data.end(), member.begin(), member.end());
  TVzMemoryStream in(data);
  in.SetPosition(100);
  TVzZDecoder decoder("nope", true, f.Entry.Crc32, &in, 3, [](std::string& answer) {
    answer = kCloakPassword;
    return true;
  });
  TVzMemoryStream out;
  EXPECT_EQ(DecodeLegacyMember(&in, &out, f.Member(), &decoder), f.Entry.Crc32);
  EXPECT_EQ(Sha256Hex(out.Data()), kRepeat);
}

// ---------------------------------------------------------------------------------------
// Inputs kept from fuzzing (fuzz/regress/legacy/, layout in fuzz/legacy_fuzz.h), replayed
// by name: the smallest input the fuzzer found for each outcome, and any crasher kept later
// (those must merely run without a fault).

TEST(LegacyFuzzRegressions, ReplayWithTheirOutcomes) {
  const std::map<std::string, std::string> expected = {
      {"encrypted-wrong-password", "Cannot extract file - invalid password"},
      {"encryption-header-missing", "Error reading archive"},
      {"explode-code-space-overflow", "Invalid imploded data: tree overflows its code space"},
      {"explode-tree-too-long", "Invalid imploded data: tree description longer than its tree"},
      {"explode-two-segments", ""},
      {"method-0-refused", "Cannot extract file - unsupported compression method"},
      {"reduce-follower-index-beyond-set", "Invalid reduced data: follower index beyond its set"},
      {"reduce-follower-set-above-32", "Invalid reduced data: follower set of more than 32 bytes"},
      {"segment-request-aborted", "Process aborted by user"},
      {"shrink-chain-beyond-stack", "Invalid shrunk data: string longer than the stack"},
      {"shrink-first-code-not-a-byte", "Invalid shrunk data: first code is not a byte"},
      {"shrink-undefined-code",
       "Invalid shrunk data: code is neither defined nor the next free code"},
  };
  const std::filesystem::path dir =
      std::filesystem::path(VANTOR_TEST_DATA).parent_path().parent_path() / "fuzz" / "regress" /
      "legacy";
  size_t known = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::vector<uint8_t> input = ReadWholeFile(entry.path().string());
    const std::string outcome = fuzz::RunLegacyInput(input.data(), input.size());
    const auto it = expected.find(name);
    if (it == expected.end()) continue;
    EXPECT_EQ(outcome, it->second);
    ++known;
  }
  EXPECT_EQ(known, expected.size()) << "an expected input is missing from " << dir;
}

}  // namespace
}  // namespace vantor
