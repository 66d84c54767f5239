#include "unzip/VzDfHufD.h"

#include <algorithm>
#include <cstdio>

namespace vantor {

TVzDfDecodeHuffmanTree::TVzDfDecodeHuffmanTree(int alphabetSize, int defaultMaxLength)
    : alphabetSize_(alphabetSize), defaultMaxLength_(defaultMaxLength) {
  if (alphabetSize < 2)
    VzDfProgrammingError(
        "TVzDfDecodeHuffmanTree.Create: a huffman tree must be for at least two symbols");
  // The table grows to what the longest code of a block needs: short streams with short
  // codes never pay for 2^15 entries.
  capacity_ = 2;
  table_.reset(new uint32_t[capacity_]);
  table_[0] = table_[1] = kVzDfUnassigned;
}

uint32_t TVzDfDecodeHuffmanTree::Decode(uint32_t value, int availableBits) const {
  if (availableBits < maxLength_)
    VzDfProgrammingError(
        "TVzDfDecodeHuffmanTree.Decode: trying to decode too many bits, use LookupBitLength "
        "property");
  return table_[value & mask_];
}

namespace {

// How many codes each length has, checked against the Kraft sum: a length above the limit is a
// programming error, an over-subscribed code is corrupt data, and so is an incomplete one
// unless the caller allows the empty code and the single one-bit code.
struct TVzDfLengthCounts {
  int perLength[kVzDfMaxCodeLength + 1] = {};
  int maxLength = 0;
  int symbols = 0;
};

TVzDfLengthCounts CountCodeLengths(const uint8_t* lengths, int count, int limit,
                                   TVzDfDecodeHuffmanTree::TCompleteness completeness) {
  TVzDfLengthCounts c;
  for (int i = 0; i < count; ++i) {
    if (lengths[i] > limit) {
      char text[96];
      std::snprintf(text, sizeof text,
                    "TVzDfDecodeHuffmanTree.Build: a code length is greater than %d", limit);
      VzDfProgrammingError(text);
    }
    ++c.perLength[lengths[i]];
  }
  c.perLength[0] = 0;
  for (int n = 1; n <= limit; ++n)
    if (c.perLength[n] > 0) c.maxLength = n;

  // Kraft sum: how much of the code space is left after every length has taken its share.
  int64_t left = 1;
  for (int n = 1; n <= c.maxLength; ++n) {
    left = (left << 1) - c.perLength[n];
    c.symbols += c.perLength[n];
    if (left < 0)
      VzDfFail("code lengths over-subscribe the code space [TVzDfDecodeHuffmanTree.Build]");
  }
  const bool empty = c.maxLength == 0;
  const bool single = c.symbols == 1 && c.maxLength == 1;
  if (left > 0 &&
      !(completeness == TVzDfDecodeHuffmanTree::TCompleteness::cmAllowSingle && (empty || single)))
    VzDfFail("code lengths leave the code incomplete [TVzDfDecodeHuffmanTree.Build]");
  return c;
}

}  // namespace

// The table is filled in canonical order (by length, then by symbol).  Codes are stored
// bit-reversed because the input delivers a code's first bit in the lowest position.  While
// the codes of length n are placed, the table is 2^n entries long; before moving to length
// n + 1 it is doubled by copying, which replicates every shorter code into all entries that
// share its low bits.  So each entry is written about once, whatever the code looks like, and
// a hostile stream cannot make a rebuild cost more than 2^15 plain stores.
void TVzDfDecodeHuffmanTree::Build(const uint8_t* lengths, int count, const uint8_t* extraBits,
                                   int extraStart, TCompleteness completeness) {
  if (count > alphabetSize_) count = alphabetSize_;
  const TVzDfLengthCounts counts =
      CountCodeLengths(lengths, count, defaultMaxLength_, completeness);
  const int* const perLength = counts.perLength;
  const int maxLength = counts.maxLength;
  const int symbols = counts.symbols;
  const bool empty = maxLength == 0;
  const bool single = symbols == 1 && maxLength == 1;

  if ((size_t{1} << maxLength) > capacity_) {
    capacity_ = size_t{1} << maxLength;
    table_.reset(new uint32_t[capacity_]);
  }
  maxLength_ = maxLength;
  mask_ = (uint32_t{1} << maxLength) - 1;
  uint32_t* t = table_.get();
  if (empty) {
    t[0] = kVzDfUnassigned;
    return;
  }
  if (single) t[0] = t[1] = kVzDfUnassigned;

  // Symbols sorted by (length, symbol): a counting sort over the lengths.
  uint16_t sorted[kVzDfLitAlphabet];
  int offset[kVzDfMaxCodeLength + 2] = {};
  for (int n = 1; n <= maxLength; ++n) offset[n + 1] = offset[n] + perLength[n];
  for (int i = 0; i < count; ++i)
    if (lengths[i] != 0) sorted[offset[lengths[i]]++] = static_cast<uint16_t>(i);

  uint32_t code = 0;  // the current canonical code, bit-reversed within n bits
  int k = 0;
  for (int n = 1; n <= maxLength; ++n) {
    const uint32_t size = uint32_t{1} << n;
    for (int c = 0; c < perLength[n]; ++c) {
      const uint32_t symbol = sorted[k++];
      uint32_t extra = 0;
      if (extraBits != nullptr && static_cast<int>(symbol) >= extraStart)
        extra = extraBits[symbol - extraStart];
      t[code] = symbol | (uint32_t(n) << 16) | (extra << 24);
      if (k == symbols) break;
      // Next canonical code: add one to the code read from its first bit, i.e. set the
      // highest clear bit of the reversed form and clear every bit above it.
      const uint32_t clear = code ^ (size - 1);
      const uint32_t bit = uint32_t{1} << (31 - __builtin_clz(clear));
      code = (code & (bit - 1)) | bit;
    }
    if (n < maxLength) std::memcpy(t + size, t, size * sizeof(uint32_t));
  }
}

namespace {

using T = TVzDfDecodeTable;

// Per-symbol results: everything of an entry except the code length.  Bits 0-7 hold the
// extra bits here; MakeEntry adds the code length to them and stores it in bits 8-11.
struct TResults {
  uint32_t Lit[kVzDfLitAlphabet];
  uint32_t Lit64[kVzDfLitAlphabet];
  uint32_t Dist[kVzDfDistAlphabet];
  uint32_t Dist64[kVzDfDistAlphabet];

  TResults() {
    for (int i = 0; i < 256; ++i) Lit[i] = Lit64[i] = T::kLiteral | (uint32_t(i) << 16);
    Lit[256] = Lit64[256] = T::kExceptional | T::kEndOfBlock;
    for (int i = 257; i < kVzDfLitAlphabet; ++i) {
      const int k = i - 257;
      // Symbols 286 and 287 (extra 99) have no length: an error once their code is read.
      Lit[i] = kVzDfLengthExtra[k] == 99
                   ? T::kExceptional
                   : (uint32_t{kVzDfLengthBase[k]} << 16) | kVzDfLengthExtra[k];
      Lit64[i] = kVzDfLengthExtra64[k] == 99
                     ? T::kExceptional
                     : (uint32_t{kVzDfLengthBase64[k]} << 16) | kVzDfLengthExtra64[k];
    }
    for (int i = 0; i < kVzDfDistAlphabet; ++i) {
      Dist64[i] = (kVzDfDistanceBase[i] << 16) | kVzDfDistanceExtra[i];
      Dist[i] = i < kVzDfMaxDistCodes ? Dist64[i] : T::kExceptional;
    }
  }
};

const TResults& Results() {
  static const TResults results;
  return results;
}

// The entry of a symbol whose code has length n (counted from the table's first bit).
inline uint32_t MakeEntry(uint32_t result, unsigned n) {
  return (result & 0xFFFFF000u) | (n << 8) | (n + (result & 0xFF));
}

}  // namespace

TVzDfDecodeTable::TVzDfDecodeTable(TKind kind, bool deflate64) {
  const TResults& r = Results();
  if (kind == TKind::tkLiteralLength) {
    results_ = deflate64 ? r.Lit64 : r.Lit;
    alphabet_ = kVzDfLitAlphabet;
    mainLimit_ = kLitMainBits;
    enough_ = kLitEnough;
  } else {
    results_ = deflate64 ? r.Dist64 : r.Dist;
    alphabet_ = kVzDfDistAlphabet;
    mainLimit_ = kDistMainBits;
    enough_ = kDistEnough;
  }
  table_[0] = table_[1] = kExceptional;  // an empty code until built
}

// Codes no longer than the main bits are placed as in TVzDfDecodeHuffmanTree::Build: one
// store per code while the table is 2^n long, then doubling.  Longer codes come in canonical
// order, so the codes sharing a main-table prefix are consecutive; the first of them opens a
// subtable just large enough for the code space under that prefix (grown one bit at a time
// until the remaining codes of the next lengths fill it, as a complete code must), and each
// code is stored at every index of the subtable that ends in its remaining bits.
void TVzDfDecodeTable::Build(const uint8_t* lengths, int count, TCompleteness completeness) {
  if (count > alphabet_) count = alphabet_;
  const TVzDfLengthCounts counts =
      CountCodeLengths(lengths, count, kVzDfMaxCodeLength, completeness);
  const int* const perLength = counts.perLength;
  const int maxLength = counts.maxLength;
  const int symbols = counts.symbols;
  const bool empty = maxLength == 0;
  const bool single = symbols == 1 && maxLength == 1;

  maxLength_ = maxLength;
  // The main table always has its full size, even when every code is shorter: the decoder
  // then masks with a constant (one register less in its loop), and the doubling below
  // replicates short codes over it.
  const int mainBits = mainLimit_;
  mainMask_ = (uint32_t{1} << mainBits) - 1;
  uint32_t* const t = table_;
  auto fillMain = [&](int from) {
    for (int n = from; n < mainBits; ++n)
      std::memcpy(t + (size_t{1} << n), t, (size_t{1} << n) * sizeof(uint32_t));
  };
  if (empty || single) {
    // The unused half of the code space (or all of it) decodes to an error entry that
    // needs the longest code's bits before it is reported, as a code would.
    const uint32_t unassigned = kExceptional | (uint32_t(maxLength) << 8) | uint32_t(maxLength);
    t[0] = t[1] = unassigned;
    for (int i = 0; i < count; ++i)
      if (lengths[i] != 0) t[0] = MakeEntry(results_[i], 1);
    fillMain(1);
    return;
  }

  uint16_t sorted[kVzDfLitAlphabet];
  int offset[kVzDfMaxCodeLength + 2] = {};
  for (int n = 1; n <= maxLength; ++n) offset[n + 1] = offset[n] + perLength[n];
  for (int i = 0; i < count; ++i)
    if (lengths[i] != 0) sorted[offset[lengths[i]]++] = static_cast<uint16_t>(i);

  uint32_t code = 0;  // the current canonical code, bit-reversed within its length
  int k = 0;
  // Advances code to the next canonical code after one of length n: add one to the code
  // read from its first bit, i.e. set the highest clear bit of the reversed form and clear
  // every bit above it.  A longer next code only appends zeros, which the reversed form
  // does not show.
  auto advance = [&code](int n) {
    const uint32_t clear = code ^ ((uint32_t{1} << n) - 1);
    if (clear == 0) return;  // the last code
    const uint32_t bit = uint32_t{1} << (31 - __builtin_clz(clear));
    code = (code & (bit - 1)) | bit;
  };

  const int shortest = std::min(mainBits, maxLength);
  for (int n = 1; n <= shortest; ++n) {
    for (int c = 0; c < perLength[n]; ++c) {
      t[code] = MakeEntry(results_[sorted[k++]], static_cast<unsigned>(n));
      advance(n);
    }
    if (n < shortest) std::memcpy(t + (size_t{1} << n), t, (size_t{1} << n) * sizeof(uint32_t));
  }
  fillMain(shortest);
  if (maxLength <= mainBits) return;

  int remaining[kVzDfMaxCodeLength + 1];
  std::copy(perLength, perLength + kVzDfMaxCodeLength + 1, remaining);
  uint32_t next = uint32_t{1} << mainBits;  // first free entry after the main table
  uint32_t prefix = ~0u;
  uint32_t start = 0;
  uint32_t end = 0;
  for (int n = mainBits + 1; n <= maxLength; ++n) {
    for (int c = 0; c < perLength[n]; ++c) {
      if ((code & mainMask_) != prefix) {
        prefix = code & mainMask_;
        // Grow the subtable until the codes of the next lengths fill its code space.
        int bits = n - mainBits;
        int64_t space = (int64_t{1} << bits) - remaining[n];
        while (space > 0 && mainBits + bits < maxLength) {
          ++bits;
          space = (space << 1) - remaining[mainBits + bits];
        }
        start = next;
        end = start + (uint32_t{1} << bits);
        if (end > static_cast<uint32_t>(enough_))
          VzDfFail("decoding table too large [TVzDfDecodeHuffmanTree.Build]");
        next = end;
        t[prefix] =
            kExceptional | kSubtable | (start << 16) | (uint32_t(bits) << 8) | uint32_t(mainBits);
      }
      const uint32_t entry = MakeEntry(results_[sorted[k++]], static_cast<unsigned>(n - mainBits));
      const uint32_t stride = uint32_t{1} << (n - mainBits);
      for (uint32_t i = start + (code >> mainBits); i < end; i += stride) t[i] = entry;
      --remaining[n];
      advance(n);
    }
  }
}

TVzDfFixedTables::TVzDfFixedTables() {
  uint8_t lit[kVzDfLitAlphabet];
  for (int i = 0; i < 144; ++i) lit[i] = 8;
  for (int i = 144; i < 256; ++i) lit[i] = 9;
  for (int i = 256; i < 280; ++i) lit[i] = 7;
  for (int i = 280; i < 288; ++i) lit[i] = 8;
  uint8_t dist[kVzDfDistAlphabet];
  for (auto& d : dist) d = 5;
  using C = TVzDfDecodeTable::TCompleteness;
  Literal.Build(lit, kVzDfLitAlphabet, C::cmComplete);
  Literal64.Build(lit, kVzDfLitAlphabet, C::cmComplete);
  Distance.Build(dist, kVzDfDistAlphabet, C::cmComplete);
  Distance64.Build(dist, kVzDfDistAlphabet, C::cmComplete);
}

const TVzDfFixedTables& TVzDfFixedTables::Get() {
  static const TVzDfFixedTables tables;
  return tables;
}

}  // namespace vantor
