// Inflater tests: zlib as the oracle for real streams, hand-built bit streams for every
// error cause and for the Deflate64 extensions, the window's part size and slides, the
// source position after a member, progress, test-only mode and the fixtures made by 7-Zip.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../../fuzz/inflate_fuzz.h"
#include "platform/sys/FileStream.h"
#include "support/ScratchDir.h"
#include "support/Sha256.h"
#include "support/ZipLocal.h"
#include "unzip/VzDfDec.h"
#include "unzip/VzExcept.h"
#include "unzip/VzStream.h"

namespace vantor {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- data -----------------------------------------------------------------------------------

Bytes RandomBytes(size_t n, uint32_t seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Words of a small vocabulary: text with many matches at all distances.
Bytes TextBytes(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the ",  "window ", "slides ", "by ",        "thirty-two ", "kilobytes ", "and ",  "every ",
      "copy ", "checks ", "its ",    "distance, ", "then\n",      "Deflate64 ", "codes "};
  std::mt19937 rng(seed);
  Bytes b;
  // Whole words are appended, then the tail is cut to n, so the last word may be partial.
  while (b.size() < n) {
    const char* w = kWords[rng() % std::size(kWords)];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}

// Long runs of few values (distance-1 copies and length 258).
Bytes RunBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  // Each run is 1 to 700 copies of one of the values 0, 1 or 2.
  Bytes b;
  while (b.size() < n) b.insert(b.end(), 1 + rng() % 700, static_cast<uint8_t>(rng() % 3));
  b.resize(n);
  return b;
}

// Blocks of random bytes repeated at distances near 32 KB, mixed with text.
Bytes MixedBytes(size_t n, uint32_t seed) {
  Bytes b;
  // Each period is 30000 random bytes followed by 20000 bytes of text. Every random byte therefore
  // appears again 50000 bytes later, which only a copy from that far back can reproduce.
  const Bytes r = RandomBytes(30000, seed);
  const Bytes t = TextBytes(20000, seed + 1);
  while (b.size() < n) {
    b.insert(b.end(), r.begin(), r.end());
    b.insert(b.end(), t.begin(), t.end());
  }
  b.resize(n);
  return b;
}

uint32_t ZCrc(const Bytes& b) {
  // zlib's crc32 started at 0 is the CRC-32 that Inflate returns by default.
  return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

Bytes RawDeflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  // Negative window bits make zlib write raw Deflate, with no zlib header or trailer, which is
  // what Inflate reads. Memory level 8 is zlib's default.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  // deflateBound is the worst case for this setup. The 64 spare bytes let the single Z_FINISH call
  // end the stream in one go, which the next check requires.
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cut to the bytes actually produced, so the stream's size is exactly its compressed length. The
  // tests compare that length with CompressedSize and with the source position.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// ---- running the inflater --------------------------------------------------------------------

// A source that hands out at most chunk bytes per read.
class TChunkedStream : public TVzMemoryStream {
 public:
  TChunkedStream(Bytes data, int64_t chunk) : TVzMemoryStream(std::move(data)), chunk_(chunk) {}
  int64_t Read(void* buffer, int64_t count) override {
    // Capping the count makes reads short. Inflate must refill many times and still stop exactly
    // at the member's end.
    return TVzMemoryStream::Read(buffer, std::min(count, chunk_));
  }

 private:
  int64_t chunk_;
};

// A destination whose writes fail.
class TFullStream : public TVzMemoryStream {
 public:
  // Reporting zero bytes written for every write is what makes Inflate raise EWriteError.
  int64_t Write(const void*, int64_t) override { return 0; }
};

// What a test checks after one run: the output, the returned check value, the helper as Inflate
// left it (sizes included) and the source's position afterwards.
struct TRun {
  Bytes Out;
  uint32_t Check = 0;
  TVzDeflateHelper Options;
  int64_t SourcePosition = 0;
};

// setup runs after Options is set and before Inflate. It can set the part size, a progress
// callback, a passphrase or a check value. The position is read after the run to see where Inflate
// left the source.
TRun RunInflate(TVzStream& source, uint32_t options = 15,
                const std::function<void(TVzDeflateHelper&)>& setup = {}) {
  TRun r;
  r.Options.Options = options;
  if (setup) setup(r.Options);
  TVzMemoryStream dest;
  r.Check = Inflate(&source, &dest, r.Options);
  r.Out = dest.Data();
  r.SourcePosition = source.Position();
  return r;
}

TRun RunInflate(const Bytes& stream, uint32_t options = 15,
                const std::function<void(TVzDeflateHelper&)>& setup = {}) {
  TVzMemoryStream source(stream);
  return RunInflate(source, options, setup);
}

// The message an internal cause ends up in.
std::string InflateMessage(const std::string& cause) {
  // Builds the full EVzInflateError text from a cause, so each expectation names only the cause.
  return "Inflate error, possibly a corrupted compressed stream. (Internal cause: " + cause + ")";
}

// Runs and returns the error text; empty when no error was raised.
std::string InflateError(const Bytes& stream, uint32_t options = 15) {
  // Only EVzInflateError is caught here; any other exception fails the test that called this.
  try {
    RunInflate(stream, options);
  } catch (const EVzInflateError& e) {
    return e.what();
  }
  return "";
}

// ---- hand-built streams -----------------------------------------------------------------------

// Writes a Deflate bit stream: fields least significant bit first, Huffman codes most
// significant bit first (RFC 1951 3.1.1).
class TBitWriter {
 public:
  // Writes n bits of value, lowest first, as Deflate header fields and extra bits are stored.
  // Bits(2, 2), for example, writes 0 and then 1, which is block type 2.
  TBitWriter& Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1);
    return *this;
  }
  // Huffman codes go highest bit first: Code(6, 3) writes 1, 1, 0.
  TBitWriter& Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
    return *this;
  }
  // Pads with zeros up to the next byte, as a stored block's length fields require.
  TBitWriter& Align() {
    while (count_ % 8 != 0) Bit(0);
    return *this;
  }
  TBitWriter& Append(const Bytes& bytes) {
    for (uint8_t b : bytes) Bits(b, 8);
    return *this;
  }
  Bytes Done() const { return bytes_; }

 private:
  // Stream bit k is bit k % 8 of byte k / 8, and a new zero byte is started every eighth bit.
  void Bit(uint32_t b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(b << (count_ % 8));
    ++count_;
  }
  Bytes bytes_;
  size_t count_ = 0;
};

// A prefix code given by its lengths, with the canonical codes of RFC 1951 3.2.2.
struct TCode {
  std::vector<uint8_t> Len;
  std::vector<uint32_t> Value;

  // Canonical codes. Count the codes of each length; the first code of length b is (first code of
  // b - 1 plus the count of b - 1) shifted left once. Codes of one length then go out in symbol
  // order. For lengths {2, 1, 3, 3}, symbol 1 gets 0, symbol 0 gets 10, and symbols 2 and 3 get
  // 110 and 111.
  explicit TCode(std::vector<uint8_t> lengths) : Len(std::move(lengths)), Value(Len.size()) {
    uint32_t count[16] = {}, next[16] = {};
    for (uint8_t l : Len) ++count[l];
    // Symbols of length 0 have no code and must not push the codes of length 1 along.
    count[0] = 0;
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
      code = (code + count[bits - 1]) << 1;
      next[bits] = code;
    }
    for (size_t i = 0; i < Len.size(); ++i)
      if (Len[i] != 0) Value[i] = next[Len[i]]++;
  }
  void Put(TBitWriter& w, int symbol) const {
    // A failed ASSERT returns from Put only. The test is marked failed and nothing is written for
    // a symbol that has no code.
    ASSERT_NE(Len.at(symbol), 0) << "symbol " << symbol << " has no code";
    w.Code(Value[symbol], Len[symbol]);
  }
};

std::vector<uint8_t> FixedLitLengths() {
  std::vector<uint8_t> l(288);
  // The fixed literal/length lengths: symbols 0 to 143 take 8 bits, 144 to 255 take 9, 256 to 279
  // take 7 and 280 to 287 take 8.
  for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return l;
}
const TCode& FixedLit() {
  static const TCode c(FixedLitLengths());
  return c;
}
const TCode& FixedDist() {
  // All 32 fixed distance codes are five bits long, so codes 30 and 31 can be written even where
  // plain Deflate decoding rejects them.
  static const TCode c(std::vector<uint8_t>(32, 5));
  return c;
}

// 286 literal/length lengths forming a complete code (the fixed lengths with 284 and 285
// moved to 7 bits to make up for the missing 286 and 287).
std::vector<uint8_t> FullLitLengths() {
  // Dropping 286 and 287 frees 2/256 of the code space. Shortening 284 and 285 from 8 to 7 bits
  // adds 1/256 each, so the code stays complete.
  auto l = FixedLitLengths();
  l.resize(286);
  l[284] = l[285] = 7;
  return l;
}

// Code-length code: symbols 0-12 four bits, 13-18 five bits (13/16 + 6/32 = 1).
std::vector<uint8_t> CodeLengthLengths() {
  std::vector<uint8_t> l(19, 4);
  for (int i = 13; i < 19; ++i) l[i] = 5;
  return l;
}

// The order in which the 19 code-length lengths are sent.
const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A dynamic block header written field by field.  clSymbols are (code-length symbol, value of
// its extra bits) in stream order; the code-length code comes from clLengths (19 entries in
// symbol order, all sent: HCLEN 19).
void DynamicHeaderRaw(TBitWriter& w, bool final, int hlitField, int hdistField,
                      const std::vector<uint8_t>& clLengths,
                      const std::vector<std::pair<int, int>>& clSymbols) {
  // The header holds BFINAL, type 2, HLIT (literal count - 257), HDIST (distance count - 1) and
  // HCLEN 15. HCLEN 15 means 19 lengths follow, three bits each, in kOrder.
  w.Bits(final, 1).Bits(2, 2).Bits(hlitField, 5).Bits(hdistField, 5).Bits(19 - 4, 4);
  for (int i = 0; i < 19; ++i) w.Bits(clLengths[kOrder[i]], 3);
  const TCode cl(clLengths);
  for (auto [symbol, extra] : clSymbols) {
    cl.Put(w, symbol);
    // Repeat symbols carry extra bits: 16 takes two (3 to 6 copies of the previous length), 17
    // takes three (3 to 10 zeros) and 18 takes seven (11 to 138 zeros).
    if (symbol == 16) w.Bits(extra, 2);
    if (symbol == 17) w.Bits(extra, 3);
    if (symbol == 18) w.Bits(extra, 7);
  }
}

// A well-formed dynamic header sending every length as a plain code-length symbol; returns
// the two codes for the block's data.
std::pair<TCode, TCode> DynamicHeader(TBitWriter& w, bool final, const std::vector<uint8_t>& lit,
                                      const std::vector<uint8_t>& dist) {
  // Every length goes out as its own code-length symbol with no runs, so the header is long but
  // never uses a repeat.
  std::vector<std::pair<int, int>> symbols;
  for (uint8_t l : lit) symbols.push_back({l, 0});
  for (uint8_t l : dist) symbols.push_back({l, 0});
  // The field values can be out of range here, and the error cases pass such fields directly to
  // DynamicHeaderRaw.
  DynamicHeaderRaw(w, final, static_cast<int>(lit.size()) - 257, static_cast<int>(dist.size()) - 1,
                   CodeLengthLengths(), symbols);
  return {TCode(lit), TCode(dist)};
}

void StoredBlock(TBitWriter& w, bool final, const Bytes& data) {
  // Type 0 with its header bits, then padding to a byte, then LEN and NLEN (LEN's one's
  // complement), then the raw bytes.
  w.Bits(final, 1).Bits(0, 2).Align();
  const auto len = static_cast<uint32_t>(data.size());
  w.Bits(len, 16).Bits(~len & 0xFFFF, 16).Append(data);
}

// Appends a copy to an expected output.
void Copy(Bytes& out, size_t distance, size_t length) {
  // Bytes are pushed one at a time, so overlapping copies work: after "a", distance 1 with length
  // 3 gives "aaaa".
  for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
}

// ---- zlib oracle ------------------------------------------------------------------------------

struct TDataKind {
  const char* Name;
  Bytes (*Make)(size_t, uint32_t);
  size_t Size;
};

// Most sizes are beyond the 32 KB window, while the empty and one-byte cases give the shortest
// streams zlib makes.
const TDataKind kKinds[] = {
    {"random", RandomBytes, 70000}, {"text", TextBytes, 250000}, {"runs", RunBytes, 150000},
    {"mixed", MixedBytes, 200000},  {"empty", RandomBytes, 0},   {"one", TextBytes, 1},
};
const int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};

// Every data kind at levels 0 to 9 with five strategies. This covers stored blocks at level 0,
// fixed codes with Z_FIXED, literals only with Z_HUFFMAN_ONLY and distance-1 runs with Z_RLE.
TEST(InflateOracle, MatchesZlibAtEveryLevelAndStrategy) {
  for (const auto& kind : kKinds) {
    const Bytes data = kind.Make(kind.Size, 7);
    for (int level = 0; level <= 9; ++level) {
      for (int strategy : kStrategies) {
        SCOPED_TRACE(std::string(kind.Name) + " level " + std::to_string(level) + " strategy " +
                     std::to_string(strategy));
        const Bytes stream = RawDeflate(data, level, strategy);
        const TRun r = RunInflate(stream);
        ASSERT_EQ(r.Out, data);
        EXPECT_EQ(r.Check, ZCrc(data));
        EXPECT_EQ(r.Options.NormalSize, static_cast<int64_t>(data.size()));
        EXPECT_EQ(r.Options.CompressedSize, static_cast<int64_t>(stream.size()));
        // The source must end up right behind the stream, not where any read-ahead stopped.
        EXPECT_EQ(r.SourcePosition, static_cast<int64_t>(stream.size()));
      }
    }
  }
}

// The same streams read a few bytes at a time: every refill then leaves the fast loop, so the
// careful path decodes most symbols and loads words across short reads.
TEST(InflateOracle, MatchesZlibWhenTheSourceDeliversFewBytesPerRead) {
  // Small chunks put the ends of reads at every offset within a few words. The large chunk leaves
  // the source part way through a longer read.
  for (int64_t chunk : {1, 3, 4, 7, 12, 13, 14, 15, 4093}) {
    for (const auto& kind : kKinds) {
      for (int level : {0, 1, 6, 9}) {
        SCOPED_TRACE(std::string(kind.Name) + " level " + std::to_string(level) + " chunk " +
                     std::to_string(chunk));
        const Bytes data = kind.Make(std::min<size_t>(kind.Size, 40000), 11);
        const Bytes stream = RawDeflate(data, level, Z_DEFAULT_STRATEGY);
        // Bytes after the stream must not count as part of it: the position must still equal the
        // stream's own size.
        Bytes withTrailer = stream;
        withTrailer.insert(withTrailer.end(), {'T', 'A', 'I', 'L'});
        TChunkedStream source(withTrailer, chunk);
        const TRun r = RunInflate(source);
        ASSERT_EQ(r.Out, data);
        EXPECT_EQ(r.Check, ZCrc(data));
        EXPECT_EQ(r.SourcePosition, static_cast<int64_t>(stream.size()));
      }
    }
  }
}

TEST(InflateOracle, Adler32InsteadOfCrc32) {
  const Bytes data = MixedBytes(120000, 3);
  // dfoAdler32 makes the returned check value Adler-32, which zlib starts at 1.
  const TRun r = RunInflate(RawDeflate(data, 6, Z_DEFAULT_STRATEGY), 15 | dfoAdler32);
  EXPECT_EQ(r.Out, data);
  EXPECT_EQ(r.Check,
            static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size()))));
}

TEST(InflateOracle, TestOnlyModeChecksumsAndCountsButWritesNothing) {
  const Bytes data = TextBytes(300000, 5);
  const Bytes stream = RawDeflate(data, 9, Z_DEFAULT_STRATEGY);
  // dfoTestOnly decodes everything but writes nothing to the destination; the check value and both
  // sizes still come out.
  const TRun r = RunInflate(stream, 15 | dfoTestOnly);
  EXPECT_TRUE(r.Out.empty());
  EXPECT_EQ(r.Check, ZCrc(data));
  EXPECT_EQ(r.Options.NormalSize, static_cast<int64_t>(data.size()));
  EXPECT_EQ(r.Options.CompressedSize, static_cast<int64_t>(stream.size()));
}

// Every proper prefix of a stream is cut short and must say so, whatever the zero fill
// after the cut would decode to.
TEST(InflateOracle, EveryTruncationFailsForMissingData) {
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
    const Bytes data = TextBytes(3000, 9);
    const Bytes stream = RawDeflate(data, 6, strategy);
    const Bytes stored = RawDeflate(RandomBytes(300, 1), 0, Z_DEFAULT_STRATEGY);
    for (const Bytes* s : {&stream, &stored}) {
      // Cut 0 is the empty stream, and every other cut drops at least the last byte.
      for (size_t cut = 0; cut < s->size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // Only the cause's start is matched, because the method named in brackets depends on where
        // the data runs out.
        const std::string error = InflateError(Bytes(s->begin(), s->begin() + cut));
        EXPECT_NE(
            error.find("(Internal cause: no more compressed data in stream [TVzDfInBitStream."),
            std::string::npos)
            << error;
      }
    }
  }
}

// ---- error causes ---------------------------------------------------------------------------

struct TErrorCase {
  const char* Name;
  std::function<Bytes()> Stream;
  uint32_t Options;
  const char* Cause;
};

// Starts a final fixed-Huffman block (BFINAL 1, type 1) and lets body write the symbols; no
// end-of-block is added.
Bytes FixedBlockWith(const std::function<void(TBitWriter&)>& body) {
  TBitWriter w;
  w.Bits(1, 1).Bits(1, 2);
  body(w);
  return w.Done();
}

// Deflate64 decoding on top of the options 15 used everywhere else.
constexpr uint32_t kD64 = 15 | dfoDeflate64;

const char kLengthSymbol[] = "decoded an invalid length symbol: greater than 285 [DecodeData]";
const char kDistSymbol[] = "decoded an invalid distance symbol: greater than 29 [DecodeData]";
const char kOverSubscribed[] =
    "code lengths over-subscribe the code space [TVzDfDecodeHuffmanTree.Build]";
const char kIncomplete[] = "code lengths leave the code incomplete [TVzDfDecodeHuffmanTree.Build]";
const char kTooFar[] = "distance reaches before the start of the output [DecodeData]";

// Each case pairs a stream and its options with the exact internal cause expected. The list is
// built once and shared by both error tests.
const std::vector<TErrorCase>& ErrorCases() {
  static const std::vector<TErrorCase> cases = {
      {"block type 3", [] { return TBitWriter().Bits(1, 1).Bits(3, 2).Bits(0, 16).Done(); }, 15,
       "starting new block, but invalid block type [Inflate]"},
      {"fixed symbol 286",
       [] { return FixedBlockWith([](TBitWriter& w) { FixedLit().Put(w, 286); }); }, 15,
       kLengthSymbol},
      {"fixed symbol 287 in Deflate64",
       [] { return FixedBlockWith([](TBitWriter& w) { FixedLit().Put(w, 287); }); }, kD64,
       kLengthSymbol},
      {"distance code 30 in Deflate",
       [] {
         // Literal 'a', then length 3 (symbol 257) with distance code 30. The 14 zero bits give
         // the bad code the extra bits it would carry, so a lack of data is not what fails.
         return FixedBlockWith([](TBitWriter& w) {
           FixedLit().Put(w, 'a');
           FixedLit().Put(w, 257);
           FixedDist().Put(w, 30);
           w.Bits(0, 14);
         });
       },
       15, kDistSymbol},
      {"distance code 31 in Deflate",
       [] {
         return FixedBlockWith([](TBitWriter& w) {
           FixedLit().Put(w, 'a');
           FixedLit().Put(w, 257);
           FixedDist().Put(w, 31);
           w.Bits(0, 14);
         });
       },
       15, kDistSymbol},
      {"HLIT 287", [] { return TBitWriter().Bits(1, 1).Bits(2, 2).Bits(30, 5).Bits(0, 30).Done(); },
       15, "count of literal codes in dynamic block is greater than 286 [InflateDynamicBlock]"},
      {"HLIT 288", [] { return TBitWriter().Bits(1, 1).Bits(2, 2).Bits(31, 5).Bits(0, 30).Done(); },
       kD64, "count of literal codes in dynamic block is greater than 286 [InflateDynamicBlock]"},
      {"HDIST 31 in Deflate",
       [] { return TBitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(30, 5).Bits(0, 30).Done(); },
       15, "count of distance codes in dynamic block is greater than 30 [InflateDynamicBlock]"},
      {"HDIST 32 in Deflate",
       [] { return TBitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(31, 5).Bits(0, 30).Done(); },
       15, "count of distance codes in dynamic block is greater than 30 [InflateDynamicBlock]"},
      {"stored block with bad NLEN",
       [] {
         // LEN is 5, and its complement would be 0xFFFA; NLEN 0xFFFB differs in its lowest bit.
         return TBitWriter()
             .Bits(1, 1)
             .Bits(0, 2)
             .Align()
             .Bits(5, 16)
             .Bits(0xFFFB, 16)
             .Append({1, 2, 3, 4, 5})
             .Done();
       },
       15, "invalid stored block (length and NOT length do not match) [InflateStoredBlock]"},
      {"empty input", [] { return Bytes{}; }, 15,
       "no more compressed data in stream [TVzDfInBitStream.ReadBit]"},
      {"no final block",
       [] {
         TBitWriter w;
         StoredBlock(w, false, {1, 2, 3});  // not final, and nothing follows
         return w.Done();
       },
       15, "no more compressed data in stream [TVzDfInBitStream.ReadBit]"},
      {"stored block cut short",
       [] {
         // LEN 100 with a matching NLEN promises 100 bytes, but only 10 follow, so copying them
         // runs out in ReadBuffer.
         return TBitWriter()
             .Bits(1, 1)
             .Bits(0, 2)
             .Align()
             .Bits(100, 16)
             .Bits(~100u, 16)
             .Append(Bytes(10, 7))
             .Done();
       },
       15, "no more compressed data in stream [TVzDfInBitStream.ReadBuffer]"},
      {"end of block code falls into the zero fill",
       [] {
         // 'a', then the seven zero bits of code 256 are missing; the stream ends on a byte.
         TBitWriter w;
         w.Bits(1, 1).Bits(1, 2);
         FixedLit().Put(w, 'a');
         FixedLit().Put(w, 'b');
         Bytes b = w.Done();
         EXPECT_EQ(b.size(), 3u);  // 3 + 8 + 8 = 19 bits: the code would start at bit 19
         return b;
       },
       15, "no more compressed data in stream [TVzDfInBitStream.DiscardBits]"},
      {"over-subscribed code-length code",
       [] {
         TBitWriter w;
         // Nineteen codes of length 1 would need 19 halves of the code space.
         DynamicHeaderRaw(w, true, 0, 0, std::vector<uint8_t>(19, 1), {});
         return w.Done();
       },
       15, kOverSubscribed},
      {"incomplete code-length code (one code of length 1)",
       [] {
         std::vector<uint8_t> cl(19, 0);
         // A single code of length 1 fills only half the code space.
         cl[8] = 1;
         TBitWriter w;
         DynamicHeaderRaw(w, true, 0, 0, cl, {});
         return w.Done();
       },
       15, kIncomplete},
      {"over-subscribed literal/length code",
       [] {
         auto lit = FullLitLengths();
         // The full code is already complete. Shortening 'a' from 8 bits to 1 adds 1/2 - 1/256 of
         // the space beyond it.
         lit['a'] = 1;
         TBitWriter w;
         DynamicHeader(w, true, lit, {1});
         return w.Done();
       },
       15, kOverSubscribed},
      {"incomplete literal/length code",
       [] {
         std::vector<uint8_t> lit(257, 0);
         // End-of-block at 1 bit and 'a' at 2 bits fill 3/4 of the space.
         lit[256] = 1;
         lit['a'] = 2;
         TBitWriter w;
         DynamicHeader(w, true, lit, {1});
         return w.Done();
       },
       15, kIncomplete},
      {"incomplete distance code with two codes",
       [] {
         TBitWriter w;
         // Distance codes of lengths 1 and 2 cover 3/4 of the space.
         DynamicHeader(w, true, FullLitLengths(), {1, 2});
         return w.Done();
       },
       15, kIncomplete},
      {"over-subscribed distance code",
       [] {
         TBitWriter w;
         // Three one-bit codes would need 3/2 of the space.
         DynamicHeader(w, true, FullLitLengths(), {1, 1, 1});
         return w.Done();
       },
       kD64, kOverSubscribed},
      {"code 16 with no previous length",
       [] {
         TBitWriter w;
         // A code 16 first in the list has no earlier length to repeat.
         DynamicHeaderRaw(w, true, 0, 0, CodeLengthLengths(), {{16, 0}});
         return w.Done();
       },
       15, "repeat of the previous code length, but there is none {ReadLitDistCodeLengths}"},
      {"zero run past HLIT + HDIST",
       [] {
         TBitWriter w;
         // 257 + 1 lengths expected: 138 + 118 zeros, then a run of 11 more.
         DynamicHeaderRaw(w, true, 0, 0, CodeLengthLengths(), {{18, 127}, {18, 107}, {18, 0}});
         return w.Done();
       },
       15,
       "repeated code lengths run past the literal and distance codes {ReadLitDistCodeLengths}"},
      {"repeat of a length past HLIT + HDIST",
       [] {
         TBitWriter w;
         // 138 + 117 zeros reach 255, a length 8 makes 256, and code 16 with extra 3 repeats it
         // six times to 262, past the 258 expected.
         DynamicHeaderRaw(w, true, 0, 0, CodeLengthLengths(),
                          {{18, 127}, {18, 106}, {8, 0}, {16, 3}});
         return w.Done();
       },
       15,
       "repeated code lengths run past the literal and distance codes {ReadLitDistCodeLengths}"},
      {"distance 1 before any output",
       [] {
         return FixedBlockWith([](TBitWriter& w) {
           // Length 3 at distance 1 with no output yet.
           FixedLit().Put(w, 257);
           FixedDist().Put(w, 0);
         });
       },
       15, kTooFar},
      {"distance 2 after one byte",
       [] {
         return FixedBlockWith([](TBitWriter& w) {
           FixedLit().Put(w, 'a');
           FixedLit().Put(w, 257);
           // Distance code 1 is distance 2, one more than the single byte written.
           FixedDist().Put(w, 1);
           FixedLit().Put(w, 256);
         });
       },
       15, kTooFar},
      {"Deflate64 distance 49153 after 40000 bytes",
       [] {
         TBitWriter w;
         // Distance code 31 with zero extra bits is 49153 in Deflate64, but only 40000 bytes come
         // before it.
         StoredBlock(w, false, RandomBytes(40000, 2));
         w.Bits(1, 1).Bits(1, 2);
         FixedLit().Put(w, 257);
         FixedDist().Put(w, 31);
         w.Bits(0, 14);
         FixedLit().Put(w, 256);
         return w.Done();
       },
       kD64, kTooFar},
      {"length in a block without distance codes",
       [] {
         TBitWriter w;
         // The distance list {0} leaves the block with no distance codes. The 16 zero bits give
         // the decoder data to read after the length symbol.
         auto [lit, dist] = DynamicHeader(w, true, FullLitLengths(), {0});
         lit.Put(w, 'a');
         lit.Put(w, 257);
         w.Bits(0, 16);
         return w.Done();
       },
       kD64, "decoded a length, but the block has no distance codes [DecodeData]"},
      {"unused code of a one-code distance table in Deflate",
       [] {
         TBitWriter w;
         auto [lit, dist] = DynamicHeader(w, true, FullLitLengths(), {1});
         lit.Put(w, 'a');
         lit.Put(w, 257);
         w.Code(1, 1);  // the code 0 is distance code 0; 1 is unused
         return w.Done();
       },
       15, kDistSymbol},
      {"unused code of a one-code distance table in Deflate64",
       [] {
         TBitWriter w;
         std::vector<uint8_t> dist(31, 0);
         dist[30] = 1;
         // A one-code table on the last Deflate64 distance code, where code 1 maps to no symbol.
         auto [lit, d] = DynamicHeader(w, true, FullLitLengths(), dist);
         lit.Put(w, 'a');
         lit.Put(w, 257);
         w.Code(1, 1);
         return w.Done();
       },
       kD64, "decoded an unassigned distance code [DecodeData]"},
  };
  return cases;
}

TEST(InflateErrors, EachCorruptionFailsWithItsCause) {
  for (const auto& c : ErrorCases()) {
    SCOPED_TRACE(c.Name);
    // The whole message must match, not just the cause.
    EXPECT_EQ(InflateError(c.Stream(), c.Options), InflateMessage(c.Cause));
  }
}

// The same streams, buried in a large output so that the fast loop (not only the careful
// path near the end of the data) meets them, with the window already slid.
TEST(InflateErrors, CausesAreTheSameAfterMuchOutput) {
  const Bytes history = RandomBytes(100000, 4);
  for (const auto& c : ErrorCases()) {
    const Bytes s = c.Stream();
    // Streams shorter than two bytes, among them the empty input, are left out.
    if (s.size() < 2) continue;
    SCOPED_TRACE(c.Name);
    // A non-final stored prefix keeps the tested stream's bit alignment: it ends on a byte.
    TBitWriter w;
    // 65535 is the most a stored block holds, so 100000 bytes take two blocks. Each block ends on
    // a byte, and the window has already slid before the tested stream starts.
    StoredBlock(w, false, Bytes(history.begin(), history.begin() + 65535));
    StoredBlock(w, false, Bytes(history.begin() + 65535, history.end()));
    Bytes stream = w.Done();
    stream.insert(stream.end(), s.begin(), s.end());
    stream.insert(stream.end(), 64, 0);  // the fast loop needs bytes after the symbol
    const std::string cause = c.Cause;
    // Those depend on the stream being short or the output being empty.
    if (cause.find("no more compressed data") != std::string::npos ||
        cause.find("distance reaches before") != std::string::npos)
      continue;
    EXPECT_EQ(InflateError(stream, c.Options), InflateMessage(cause));
  }
}

TEST(InflateErrors, OutputBeforeTheErrorIsWritten) {
  TBitWriter w;
  StoredBlock(w, false, {'a', 'b', 'c'});
  // Block type 3 after a non-final stored block. The three bytes before the error must already be
  // written and counted.
  w.Bits(1, 1).Bits(3, 2);
  TVzMemoryStream source(w.Done());
  TVzMemoryStream dest;
  TVzDeflateHelper options;
  EXPECT_THROW(Inflate(&source, &dest, options), EVzInflateError);
  EXPECT_EQ(dest.Data(), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(options.NormalSize, 3);
}

// ---- valid hand-built streams -----------------------------------------------------------------

struct TValidCase {
  const char* Name;
  std::function<void(TBitWriter&, Bytes&)> Build;  // writes the stream and the expected output
  uint32_t Options;
};

const std::vector<TValidCase>& ValidCases() {
  static const std::vector<TValidCase> cases = {
      {"stored block of length 0", [](TBitWriter& w, Bytes&) { StoredBlock(w, true, {}); }, 15},
      {"Deflate symbol 285 is length 258",
       [](TBitWriter& w, Bytes& out) {
         // 'x' and then length 258 (symbol 285) at distance 1 give 259 x's in all.
         w.Bits(1, 1).Bits(1, 2);
         FixedLit().Put(w, 'x');
         FixedLit().Put(w, 285);
         FixedDist().Put(w, 0);
         FixedLit().Put(w, 256);
         out = Bytes(259, 'x');
       },
       15},
      {"Deflate64 symbol 285 carries 16 extra bits on base 3",
       [](TBitWriter& w, Bytes& out) {
         w.Bits(1, 1).Bits(1, 2);
         FixedLit().Put(w, 'x');
         FixedLit().Put(w, 'y');
         FixedLit().Put(w, 285);
         w.Bits(0xFFFF, 16);  // length 65538
         FixedDist().Put(w, 1);
         FixedLit().Put(w, 285);
         w.Bits(0, 16);  // length 3
         FixedDist().Put(w, 0);
         FixedLit().Put(w, 256);
         out = {'x', 'y'};
         Copy(out, 2, 65538);
         Copy(out, 1, 3);
       },
       kD64},
      {"Deflate64 distance codes 30 and 31",
       [](TBitWriter& w, Bytes& out) {
         out = RandomBytes(70000, 8);
         // 70000 bytes in two stored blocks give copies at distances up to 65536 the history they
         // need.
         StoredBlock(w, false, Bytes(out.begin(), out.begin() + 65535));
         StoredBlock(w, false, Bytes(out.begin() + 65535, out.end()));
         w.Bits(1, 1).Bits(1, 2);
         FixedLit().Put(w, 257);  // 3 bytes from 32769 + 5 back
         FixedDist().Put(w, 30);
         w.Bits(5, 14);
         FixedLit().Put(w, 284);  // 227 + 9 bytes from 49153 + 16383 = 65536 back
         w.Bits(9, 5);
         FixedDist().Put(w, 31);
         w.Bits(16383, 14);
         FixedLit().Put(w, 256);
         Copy(out, 32774, 3);
         Copy(out, 65536, 236);
       },
       kD64},
      {"one distance code of length 1 (RFC 1951 allows it)",
       [](TBitWriter& w, Bytes& out) {
         // A distance table with one code of length 1, where code 0 is distance 1.
         auto [lit, dist] = DynamicHeader(w, true, FullLitLengths(), {1});
         lit.Put(w, 'a');
         lit.Put(w, 258);  // length 4
         dist.Put(w, 0);
         lit.Put(w, 256);
         out = Bytes(5, 'a');
       },
       15},
      {"literals only, with no distance codes at all",
       [](TBitWriter& w, Bytes& out) {
         // A single distance length of 0 means no distance codes, which is accepted as long as no
         // length symbol appears.
         auto [lit, dist] = DynamicHeader(w, true, FullLitLengths(), {0});
         for (uint8_t c : {'o', 'k'}) lit.Put(w, c);
         lit.Put(w, 256);
         out = {'o', 'k'};
       },
       15},
      {"a literal/length code of end-of-block alone",
       [](TBitWriter& w, Bytes&) {
         // The only literal/length code is end-of-block, one bit long; this one-code table must
         // decode even though half its code space is unused.
         std::vector<uint8_t> lit(257, 0);
         lit[256] = 1;
         auto [l, d] = DynamicHeader(w, true, lit, {0});
         l.Put(w, 256);
       },
       15},
      {"HDIST 31 in Deflate64",
       [](TBitWriter& w, Bytes& out) {
         std::vector<uint8_t> dist(31, 5);
         dist[30] = 4;  // 30/32 + 2/32: complete
         out = RandomBytes(40000, 5);
         StoredBlock(w, false, out);
         auto [lit, d] = DynamicHeader(w, true, FullLitLengths(), dist);
         lit.Put(w, 257);
         d.Put(w, 30);
         w.Bits(7000, 14);  // 39769 back
         lit.Put(w, 256);
         Copy(out, 39769, 3);
       },
       kD64},
      {"HDIST 32 in Deflate64",
       [](TBitWriter& w, Bytes& out) {
         out = RandomBytes(60000, 6);
         StoredBlock(w, false, out);
         // Thirty-two five-bit codes form a complete code. HDIST 32 is accepted only with
         // Deflate64.
         auto [lit, d] = DynamicHeader(w, true, FullLitLengths(), std::vector<uint8_t>(32, 5));
         lit.Put(w, 259);  // length 5
         d.Put(w, 31);
         w.Bits(1000, 14);  // 50153 back
         lit.Put(w, 256);
         Copy(out, 50153, 5);
       },
       kD64},
      {"runs of the previous length and of zeros in the header",
       [](TBitWriter& w, Bytes& out) {
         // Literal/length lengths: 'a'..'p' (16 symbols) 5 bits, 256..271 5 bits, the rest 0.
         std::vector<std::pair<int, int>> cl = {
             {18, 86},  {5, 0},  {16, 3}, {16, 3}, {16, 0},  // 97 zeros, 'a'..'p' 5 bits
             {18, 127}, {17, 2},                             // 143 zeros up to 255
             {5, 0},    {16, 3}, {16, 3}, {16, 0},           // 256..271 5 bits
             {18, 3},                                        // 14 zeros up to 285
             {1, 0},    {1, 0}};                             // two distance codes
         DynamicHeaderRaw(w, true, 286 - 257, 2 - 1, CodeLengthLengths(), cl);
         std::vector<uint8_t> lit(286, 0);
         for (int i = 'a'; i <= 'p'; ++i) lit[i] = 5;
         for (int i = 256; i < 272; ++i) lit[i] = 5;
         const TCode l(lit), d(std::vector<uint8_t>{1, 1});
         l.Put(w, 'a');
         l.Put(w, 'p');
         l.Put(w, 260);  // length 6, distance 2
         d.Put(w, 1);
         l.Put(w, 256);
         out = {'a', 'p'};
         Copy(out, 2, 6);
       },
       15},
  };
  return cases;
}

TEST(InflateHandBuilt, ValidStreamsDecode) {
  for (const auto& c : ValidCases()) {
    SCOPED_TRACE(c.Name);
    TBitWriter w;
    Bytes expected;
    c.Build(w, expected);
    const TRun r = RunInflate(w.Done(), c.Options);
    EXPECT_EQ(r.Out, expected);
    EXPECT_EQ(r.Check, ZCrc(expected));
  }
}

// ---- window -----------------------------------------------------------------------------------

// Many slides in both window sizes: long copies of the longest lengths.
TEST(InflateWindow, OutputCrossingManySlidesKeepsItsChecksum) {
  // Deflate64: 40 copies of 65,538 bytes at distance 1 and 65,536 (after the first slide the
  // whole 64 KB history must still be there).
  TBitWriter w;
  // Starts with 64 KB of random history, so the first copy at distance 65536 reaches back to the
  // very first byte.
  Bytes expected = RandomBytes(65536, 12);
  StoredBlock(w, false, Bytes(expected.begin(), expected.begin() + 65535));
  StoredBlock(w, false, Bytes(expected.begin() + 65535, expected.end()));
  w.Bits(1, 1).Bits(1, 2);
  for (int i = 0; i < 40; ++i) {
    FixedLit().Put(w, 285);
    w.Bits(0xFFFF, 16);
    // Even rounds copy 65538 bytes from 65536 back, odd rounds repeat the last byte. The 40 rounds
    // add 2,621,520 bytes and slide the window many times.
    FixedDist().Put(w, i % 2 == 0 ? 31 : 0);
    w.Bits(i % 2 == 0 ? 16383 : 0, i % 2 == 0 ? 14 : 0);
    Copy(expected, i % 2 == 0 ? 65536 : 1, 65538);
  }
  FixedLit().Put(w, 256);
  const TRun r = RunInflate(w.Done(), kD64);
  EXPECT_EQ(r.Out.size(), expected.size());
  // EXPECT_TRUE keeps a failure from printing megabytes of bytes.
  EXPECT_TRUE(r.Out == expected);
  EXPECT_EQ(r.Check, ZCrc(expected));

  // Deflate: 2 MB of mixed data.
  const Bytes data = MixedBytes(2 << 20, 13);
  // 2 << 20 is 2 MiB of plain Deflate output, enough for many slides of the 32 KB window.
  const TRun d = RunInflate(RawDeflate(data, 6, Z_DEFAULT_STRATEGY));
  EXPECT_TRUE(d.Out == data);
  EXPECT_EQ(d.Check, ZCrc(data));
}

TEST(InflateWindow, PartSizeStopsQuietlyWithExactlyThatMuchOutput) {
  const Bytes data = TextBytes(300000, 14);
  const Bytes stream = RawDeflate(data, 6, Z_DEFAULT_STRATEGY);
  for (int64_t part : {int64_t{1}, int64_t{512}, int64_t{32768}, int64_t{65535}, int64_t{65536},
                       int64_t{100001}, int64_t{299999}, int64_t{300000}}) {
    SCOPED_TRACE("part size " + std::to_string(part));
    for (uint32_t mode : {15u, 15u | dfoTestOnly}) {
      // PartSize stops decoding once exactly that many bytes have been output.
      const TRun r = RunInflate(stream, mode, [&](TVzDeflateHelper& o) { o.PartSize = part; });
      // A stop at the part size returns 0 instead of a checksum, with or without output, and
      // raises no error.
      EXPECT_EQ(r.Check, 0u);
      EXPECT_EQ(r.Options.NormalSize, part);
      if (mode == 15) {
        EXPECT_TRUE(r.Out == Bytes(data.begin(), data.begin() + part));
      }
    }
  }
  // A part size beyond the output changes nothing.
  const TRun r = RunInflate(stream, 15, [](TVzDeflateHelper& o) { o.PartSize = 300001; });
  // With a part size one past the output, the full checksum comes back as usual.
  EXPECT_EQ(r.Check, ZCrc(data));
  EXPECT_EQ(r.Out.size(), data.size());
}

// ---- source position ------------------------------------------------------------------------

// The source is left right behind the member's last compressed byte, whatever the stream's
// length modulo the 4-byte word, whether it spans several 16 KB refills, and whether bytes
// follow it at all (then the last word was padded with zeros).
TEST(InflateSource, PositionedBehindTheLastCompressedByte) {
  const std::string trailer = "TRAILER";
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{40}, size_t{41},
                      size_t{42}, size_t{43}, size_t{20000}, size_t{70000}}) {
    for (int level : {0, 6}) {
      // At level 0 the data is stored, so neighbouring sizes move the stream's end one byte at a
      // time against 4-byte words.
      const Bytes data = RandomBytes(size, static_cast<uint32_t>(size));
      const Bytes stream = RawDeflate(data, level, Z_DEFAULT_STRATEGY);
      for (int64_t prefix : {0, 5}) {
        for (bool withTrailer : {false, true}) {
          SCOPED_TRACE("size " + std::to_string(size) + " level " + std::to_string(level) +
                       " prefix " + std::to_string(prefix) + " trailer " +
                       std::to_string(withTrailer));
          // The 0xEE prefix checks that positions are taken from where the source started, not
          // from zero.
          Bytes all(static_cast<size_t>(prefix), 0xEE);
          all.insert(all.end(), stream.begin(), stream.end());
          if (withTrailer) all.insert(all.end(), trailer.begin(), trailer.end());
          TVzMemoryStream source(all);
          source.SetPosition(prefix);
          const TRun r = RunInflate(source);
          EXPECT_TRUE(r.Out == data);
          EXPECT_EQ(r.SourcePosition, prefix + static_cast<int64_t>(stream.size()));
          EXPECT_EQ(r.Options.CompressedSize, static_cast<int64_t>(stream.size()));
          if (withTrailer) {
            char rest[8] = {};
            // All seven trailer bytes must still be there to read after the run.
            EXPECT_EQ(source.Read(rest, 8), 7);
            EXPECT_EQ(std::string(rest), trailer);
          }
        }
      }
    }
  }
}

TEST(InflateSource, FileStreamIsPositionedToo) {
  const Bytes data = TextBytes(50000, 15);
  Bytes all = RawDeflate(data, 9, Z_DEFAULT_STRATEGY);
  const int64_t length = static_cast<int64_t>(all.size());
  // Bytes follow the stream as a next local header would.
  all.insert(all.end(), {'P', 'K', 3, 4});
  const testkit::TScratchDir dir;
  const std::string path = dir / "inflate_position.bin";
  {
    sys::TFileStream f(path, sys::TFileStream::Mode::fmCreate);
    f.WriteBuffer(all.data(), static_cast<int64_t>(all.size()));
  }
  sys::TFileStream f(path, sys::TFileStream::Mode::fmOpenRead);
  const TRun r = RunInflate(f);
  EXPECT_TRUE(r.Out == data);
  EXPECT_EQ(f.Position(), length);
}

// ---- progress ------------------------------------------------------------------------------

// The percentage of the stream size read, rounded to the nearest whole number with halves to
// the even one, at most 100.  The source is 3 bytes: a 2-byte empty fixed block and one more.
TEST(InflateProgress, PercentOfStreamSizeRoundedHalfToEven) {
  struct Case {
    int64_t StreamSize;
    int Expected;
  };
  const Case cases[] = {{600, 0},   // 0.5
                        {200, 2},   // 1.5
                        {120, 2},   // 2.5
                        {8, 38},    // 37.5
                        {7, 43},    // 42.86
                        {9, 33},    // 33.33
                        {3, 100},   // 100
                        {1, 100}};  // 300, capped
  for (const auto& c : cases) {
    SCOPED_TRACE("stream size " + std::to_string(c.StreamSize));
    std::vector<int> seen;
    const TRun r = RunInflate(Bytes{0x03, 0x00, 0x55}, 15, [&](TVzDeflateHelper& o) {
      o.StreamSize = c.StreamSize;
      // Each report is 3 bytes read as a share of StreamSize, with halves going to the even
      // neighbour. For example, 3 of 8 is 37.5, reported as 38, while 3 of 120 is 2.5, reported as
      // 2.
      o.OnProgress = [&](int percent, bool&) { seen.push_back(percent); };
    });
    ASSERT_FALSE(seen.empty());
    for (int p : seen) EXPECT_EQ(p, c.Expected);
  }
}

TEST(InflateProgress, StreamSizeMinusOneTakesTheSourceSizeAndZeroMeansNone) {
  const Bytes data = RandomBytes(100000, 16);
  const Bytes stream = RawDeflate(data, 1, Z_DEFAULT_STRATEGY);
  std::vector<int> seen;
  RunInflate(stream, 15, [&](TVzDeflateHelper& o) {
    o.StreamSize = -1;
    o.OnProgress = [&](int percent, bool&) { seen.push_back(percent); };
  });
  // About 100 KB read 16 KB at a time gives at least seven reports.
  ASSERT_GE(seen.size(), 7u);  // about 100 KB in 16 KB refills
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
  // The first report comes after one 16384-byte refill: 16384 * 100 / stream size, rounded to
  // nearest.
  EXPECT_EQ(seen.front(), static_cast<int>((16384 * 100 + stream.size() / 2) / stream.size()));

  seen.clear();
  RunInflate(stream, 15, [&](TVzDeflateHelper& o) {
    o.OnProgress = [&](int percent, bool&) { seen.push_back(percent); };
  });
  // With StreamSize left at its default of 0, no progress is reported at all.
  EXPECT_TRUE(seen.empty());
}

TEST(InflateProgress, AbortEndsQuietlyWithZeroAndKeepsWhatWasDecoded) {
  const Bytes data = TextBytes(400000, 17);
  const Bytes stream = RawDeflate(data, 6, Z_DEFAULT_STRATEGY);
  for (int abortAt : {1, 2}) {
    SCOPED_TRACE("abort at call " + std::to_string(abortAt));
    int calls = 0;
    const TRun r = RunInflate(stream, 15, [&](TVzDeflateHelper& o) {
      o.StreamSize = static_cast<int64_t>(stream.size());
      // Setting abort on the n-th call stops decoding at that point.
      o.OnProgress = [&](int, bool& abort) { abort = ++calls == abortAt; };
    });
    // An abort returns 0 and raises nothing. The output so far is a prefix of the data, and
    // NormalSize counts it.
    EXPECT_EQ(r.Check, 0u);
    EXPECT_EQ(calls, abortAt);
    EXPECT_LT(r.Out.size(), data.size());
    EXPECT_TRUE(std::equal(r.Out.begin(), r.Out.end(), data.begin()));
    EXPECT_EQ(r.Options.NormalSize, static_cast<int64_t>(r.Out.size()));
    if (abortAt == 2) {
      // By the second call, output from the first refill has been written.
      EXPECT_GT(r.Out.size(), 0u);
    }
  }
}

// ---- degenerate streams ----------------------------------------------------------------------

// Streams that produce nothing for a long time must still end after work proportional to
// their size (ctest's time-out is the bound; speed itself is measured in bench/).
TEST(InflateDegenerate, EndlessEmptyBlocksStillEnd) {
  // 1,000,000 empty stored blocks, 5 bytes each.
  TBitWriter stored;
  // Each empty stored block is 3 header bits padded to a byte, then four length bytes.
  for (int i = 0; i < 1000000; ++i) StoredBlock(stored, false, {});
  StoredBlock(stored, true, {});
  TRun r = RunInflate(stored.Done());
  EXPECT_TRUE(r.Out.empty());
  EXPECT_EQ(r.Check, 0u);

  // 2,000,000 empty fixed blocks, 10 bits each.
  TBitWriter fixed;
  for (int i = 0; i < 2000000; ++i) {
    // Only the last block sets BFINAL.
    fixed.Bits(i == 1999999, 1).Bits(1, 2);
    FixedLit().Put(fixed, 256);
  }
  r = RunInflate(fixed.Done());
  EXPECT_TRUE(r.Out.empty());

  // 3,000 empty dynamic blocks whose codes reach 15 bits, so that every block fills two
  // tables of 2^15 entries.
  std::vector<uint8_t> lit(257, 0), dist(16, 0);
  // Symbols 0 to 13 take lengths 2 to 15, symbol 14 takes a second 15 and end-of-block takes 1.
  // 1/2 + 1/4 + ... + 2/32768 = 1, a complete code reaching 15 bits; the distance lengths follow
  // the same pattern from 1 bit.
  for (int i = 0; i < 14; ++i) lit[i] = static_cast<uint8_t>(i + 2);  // 2..15
  lit[14] = 15;
  lit[256] = 1;
  for (int i = 0; i < 15; ++i) dist[i] = static_cast<uint8_t>(i + 1);
  dist[15] = 15;
  TBitWriter dynamic;
  for (int i = 0; i < 3000; ++i) {
    auto [l, d] = DynamicHeader(dynamic, i == 2999, lit, dist);
    // Each block is just its header and end-of-block.
    l.Put(dynamic, 256);
  }
  r = RunInflate(dynamic.Done());
  EXPECT_TRUE(r.Out.empty());
}

// ---- fixtures made by other tools ------------------------------------------------------------

struct TFixtureMember {
  const char* Archive;
  const char* Member;
  const char* Sha256;
  const char* Password;
};

// Places the source at the member's data and passes the password, with the member's CRC as
// CheckValue.
TRun InflateMember(const Bytes& zip, const test::ZipLocalEntry& e, const std::string& password,
                   uint32_t options) {
  TVzMemoryStream source(zip);
  source.SetPosition(static_cast<int64_t>(e.DataOffset));
  return RunInflate(source, options, [&](TVzDeflateHelper& o) {
    o.Passphrase = password;
    o.CheckValue = e.Crc32;
  });
}

TEST(InflateFixtures, MembersMatchTheirDigests) {
  const TFixtureMember members[] = {
      {"deflate64_7z.zip", "far_matches.bin",
       "310b83dc3ca0aeb34fb2bacd4dbbf08d39c639ee22b3f60a9f6bafe456f0178c", ""},
      {"deflate64_7z.zip", "repeat.txt",
       "f78c276b76e2a84c4f4e07917ad7ab83e2ca7751310598cbc66a3337892e5a35", ""},
      {"deflate64_len285.zip", "long_matches.bin",
       "1f6cf4e3ec169d923e087728961880e2e3f9ee405e9f32d606e1fb0dc2da27e3", ""},
      {"deflate_7z.zip", "mixed.bin",
       "064340272dfb497146041dbe2c7ddb5ac894b01343d4dacdedc148003f81cb8c", ""},
      {"deflate_7z.zip", "prose.txt",
       "f52e5ddc76abe738e38a991bf67b6c319132d4d0a9604182d9d113996332f706", ""},
      {"deflate_7z.zip", "tiny.txt",
       "26e17b9bf9a3db02c43c751a0611ef5a50f540a4209ea1c436e862ee56228fc8", ""},
      {"zipcrypto_7z.zip", "mixed.bin",
       "064340272dfb497146041dbe2c7ddb5ac894b01343d4dacdedc148003f81cb8c", "Seven7seven"},
      {"zipcrypto_7z.zip", "prose.txt",
       "f52e5ddc76abe738e38a991bf67b6c319132d4d0a9604182d9d113996332f706", "Seven7seven"},
  };
  for (const auto& m : members) {
    SCOPED_TRACE(std::string(m.Archive) + ": " + m.Member);
    const Bytes zip = test::ReadWholeFile(std::string(VANTOR_TEST_DATA) + "/" + m.Archive);
    bool found = false;
    for (const auto& e : test::ReadLocalHeaders(zip)) {
      if (e.Name != m.Member) continue;
      found = true;
      // In ZIP, method 8 is Deflate and method 9 is Deflate64.
      ASSERT_TRUE(e.Method == 8 || e.Method == 9);
      const uint32_t options = e.Method == 9 ? kD64 : 15;
      const TRun r = InflateMember(zip, e, m.Password, options);
      EXPECT_EQ(test::Sha256Hex(r.Out), m.Sha256);
      EXPECT_EQ(r.Check, e.Crc32);
      EXPECT_EQ(r.Options.CompressedSize, e.CompressedSize);
      EXPECT_EQ(r.Options.NormalSize, e.UncompressedSize);
      EXPECT_EQ(r.SourcePosition, static_cast<int64_t>(e.DataOffset + e.CompressedSize));
      // An empty password marks members that are not encrypted.
      if (e.Method == 9 && m.Password[0] == 0) {
        // Read as plain Deflate the same data fails somewhere (distance codes 30/31, or
        // symbol 285 meaning another length) rather than passing unnoticed.
        EXPECT_ANY_THROW({
          const TRun d = InflateMember(zip, e, "", 15);
          if (d.Check != e.Crc32) throw std::runtime_error("wrong checksum");
        });
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST(InflateFixtures, WrongPassphraseLeavesTheSourceForAnotherTry) {
  const Bytes zip = test::ReadWholeFile(std::string(VANTOR_TEST_DATA) + "/zipcrypto_7z.zip");
  const auto entries = test::ReadLocalHeaders(zip);
  const auto& e = entries.at(0);
  TVzMemoryStream source(zip);
  source.SetPosition(static_cast<int64_t>(e.DataOffset));
  TVzMemoryStream dest;
  TVzDeflateHelper options;
  options.Options = e.Method == 9 ? kD64 : 15;
  options.CheckValue = e.Crc32;
  // The passphrase is wrong, so Inflate must raise EVzInflatePasswordError.
  options.Passphrase = "seven7Seven";
  try {
    Inflate(&source, &dest, options);
    FAIL() << "no error";
  } catch (const EVzInflatePasswordError& x) {
    EXPECT_STREQ(x.what(), "Inflate: stream is encrypted but passphrase is wrong");
  }
  // After the password error, the source is back at the member's data and nothing has been counted
  // or written. That lets a second Inflate with the same objects and the right passphrase succeed.
  EXPECT_EQ(source.Position(), static_cast<int64_t>(e.DataOffset));
  EXPECT_EQ(options.CompressedSize, 0);
  EXPECT_TRUE(dest.Data().empty());

  options.Passphrase = "Seven7seven";
  EXPECT_EQ(Inflate(&source, &dest, options), e.Crc32);
  EXPECT_EQ(options.CompressedSize, e.CompressedSize);
}

// ---- interface errors ------------------------------------------------------------------------

TEST(InflateApi, MissingStreamsAreProgrammingErrors) {
  TVzMemoryStream s;
  TVzDeflateHelper o;
  try {
    Inflate(nullptr, &s, o);
    FAIL();
  } catch (const EVzProgrammingError& e) {
    EXPECT_STREQ(e.what(), "Deflate: aSource stream cannot be nil");
  }
  try {
    Inflate(&s, nullptr, o);
    FAIL();
  } catch (const EVzProgrammingError& e) {
    EXPECT_STREQ(e.what(), "Deflate: aDest stream cannot be nil");
  }
}

// A destination that refuses its third write only.  A slide hands on several 32 KB pieces;
// when one of them fails, those already written must leave the window, or the flush after
// the error would write them a second time.
class TFailsOnceStream : public TVzMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override {
    // Returning 0 on the third call makes Inflate treat that write as failed.
    if (++calls_ == 3) return 0;
    return TVzMemoryStream::Write(buffer, count);
  }

 private:
  int calls_ = 0;
};

TEST(InflateApi, AFailedPieceIsWrittenAgainButNoPieceTwice) {
  const Bytes data = TextBytes(400000, 19);
  TVzMemoryStream source(RawDeflate(data, 6, Z_DEFAULT_STRATEGY));
  TFailsOnceStream dest;
  TVzDeflateHelper o;
  EXPECT_THROW(Inflate(&source, &dest, o), EWriteError);
  // The flush after the error writes the refused piece and everything decoded after it.
  const Bytes& out = dest.Data();
  // The output goes beyond two 32 KB pieces, so the refused third piece was written later by the
  // flush.
  ASSERT_GT(out.size(), 2u * 32768u);
  ASSERT_LE(out.size(), data.size());
  // Matching a prefix of the data shows no piece was written twice and none was lost.
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
}

TEST(InflateApi, DestinationWriteFailurePassesThrough) {
  const Bytes data = TextBytes(100000, 18);
  TVzMemoryStream source(RawDeflate(data, 6, Z_DEFAULT_STRATEGY));
  TFullStream dest;
  TVzDeflateHelper o;
  try {
    Inflate(&source, &dest, o);
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

// ---- kept fuzz inputs ------------------------------------------------------------------------

// Inputs on which the fast loop and the careful path once disagreed (fuzz/regress/inflate/):
// decoding went on past the part size and met an error there; the source position after
// a stop at the part size.
TEST(InflateFuzzRegress, KeptInputsDecodeTheSameBothWays) {
  // The kept inputs lie two directory levels above the test data directory.
  const auto dir = std::filesystem::path(VANTOR_TEST_DATA).parent_path().parent_path() / "fuzz" /
                   "regress" / "inflate";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes input = test::ReadWholeFile(entry.path().string());
    // An empty string from CheckInflateInput means its two ways of decoding agreed.
    EXPECT_EQ(fuzz::CheckInflateInput(input.data(), input.size()), "");
    ++count;
  }
  // At least two inputs must be found, so an empty or moved directory fails the test.
  EXPECT_GE(count, 2);
}

// The first of them, spelled out: a part size of 1, one literal, then a copy from before the
// start.  Decoding stops after the literal and never sees the bad distance.
TEST(InflateWindow, NothingAfterThePartSizeIsDecoded) {
  TBitWriter w;
  w.Bits(1, 1).Bits(1, 2);
  FixedLit().Put(w, 'a');
  FixedLit().Put(w, 257);
  FixedDist().Put(w, 20);  // 1025 back: before the start
  // Distance code 20 carries nine extra bits, and zero gives its base distance, 1025.
  w.Bits(0, 9);
  FixedLit().Put(w, 256);
  Bytes stream = w.Done();
  stream.insert(stream.end(), 32, 0);  // enough bytes for the fast loop
  const TRun r = RunInflate(stream, 15, [&](TVzDeflateHelper& o) { o.PartSize = 1; });
  EXPECT_EQ(r.Check, 0u);
  EXPECT_EQ(r.Out, Bytes{'a'});
  // Without the part size the same stream fails with kTooFar, so the bad distance really is in it.
  EXPECT_EQ(InflateError(stream), InflateMessage(kTooFar));
}

}  // namespace
}  // namespace vantor
