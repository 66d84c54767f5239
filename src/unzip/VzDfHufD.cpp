#include "unzip/VzDfHufD.h"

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

// The table is filled in canonical order (by length, then by symbol).  Codes are stored
// bit-reversed because the input delivers a code's first bit in the lowest position.  While
// the codes of length n are placed, the table is 2^n entries long; before moving to length
// n + 1 it is doubled by copying, which replicates every shorter code into all entries that
// share its low bits.  So each entry is written about once, whatever the code looks like, and
// a hostile stream cannot make a rebuild cost more than 2^15 plain stores.
void TVzDfDecodeHuffmanTree::Build(const uint8_t* lengths, int count, const uint8_t* extraBits,
                                   int extraStart, TCompleteness completeness) {
  if (count > alphabetSize_) count = alphabetSize_;
  int perLength[kVzDfMaxCodeLength + 1] = {};
  for (int i = 0; i < count; ++i) {
    if (lengths[i] > defaultMaxLength_) {
      char text[96];
      std::snprintf(text, sizeof text,
                    "TVzDfDecodeHuffmanTree.Build: a code length is greater than %d",
                    defaultMaxLength_);
      VzDfProgrammingError(text);
    }
    ++perLength[lengths[i]];
  }
  perLength[0] = 0;
  int maxLength = 0;
  for (int n = 1; n <= defaultMaxLength_; ++n)
    if (perLength[n] > 0) maxLength = n;

  // Kraft sum: how much of the code space is left after every length has taken its share.
  int64_t left = 1;
  int symbols = 0;
  for (int n = 1; n <= maxLength; ++n) {
    left = (left << 1) - perLength[n];
    symbols += perLength[n];
    if (left < 0)
      VzDfFail("code lengths over-subscribe the code space [TVzDfDecodeHuffmanTree.Build]");
  }
  const bool empty = maxLength == 0;
  const bool single = symbols == 1 && maxLength == 1;
  if (left > 0 && !(completeness == TCompleteness::cmAllowSingle && (empty || single)))
    VzDfFail("code lengths leave the code incomplete [TVzDfDecodeHuffmanTree.Build]");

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

TVzDfFixedTables::TVzDfFixedTables() {
  uint8_t lit[kVzDfLitAlphabet];
  for (int i = 0; i < 144; ++i) lit[i] = 8;
  for (int i = 144; i < 256; ++i) lit[i] = 9;
  for (int i = 256; i < 280; ++i) lit[i] = 7;
  for (int i = 280; i < 288; ++i) lit[i] = 8;
  uint8_t dist[kVzDfDistAlphabet];
  for (auto& d : dist) d = 5;
  using C = TVzDfDecodeHuffmanTree::TCompleteness;
  Literal.Build(lit, kVzDfLitAlphabet, kVzDfLengthExtra, 257, C::cmComplete);
  Literal64.Build(lit, kVzDfLitAlphabet, kVzDfLengthExtra64, 257, C::cmComplete);
  Distance.Build(dist, kVzDfDistAlphabet, kVzDfDistanceExtra, 0, C::cmComplete);
}

const TVzDfFixedTables& TVzDfFixedTables::Get() {
  static const TVzDfFixedTables tables;
  return tables;
}

}  // namespace vantor
