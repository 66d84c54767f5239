// Single-level decoding table of a canonical prefix code.
#pragma once

#include <cstdint>
#include <memory>

#include "unzip/VzDfBase.h"

namespace vantor {

// Entry layout: bits 0-15 symbol, bits 16-23 code length, bits 24-31 extra bits that follow
// the code (0 when none).  The table has 2^(longest code length) entries, so the low bits of
// the input index it directly: one read per symbol, and code plus extra bits can be dropped
// in one step.
class TVzDfDecodeHuffmanTree {
 public:
  // How incomplete codes are treated.  RFC 1951 allows a distance code with a single code of
  // length 1; other incomplete codes leave table entries without a symbol, which no encoder
  // produces on purpose, so they are refused as corrupted.
  enum class TCompleteness {
    // Complete codes only (the code-length code).
    cmComplete,
    // Also an empty code (no lengths at all) and one code of length 1.  Unassigned entries
    // stay kVzDfUnassigned and are caught by the decoder's symbol checks.
    cmAllowSingle,
  };

  TVzDfDecodeHuffmanTree(int alphabetSize, int defaultMaxLength);

  // Builds the table from lengths[0 .. count).  Symbol i takes extraBits[i - extraStart] extra
  // bits when extraBits is given and i >= extraStart.  Over-subscribed and refused incomplete
  // codes raise EVzInternalInflateError.
  void Build(const uint8_t* lengths, int count, const uint8_t* extraBits, int extraStart,
             TCompleteness completeness);

  // The longest code length present; the table has 2^LookupBitLength() entries.
  int LookupBitLength() const { return maxLength_; }
  uint32_t Mask() const { return mask_; }
  const uint32_t* Table() const { return table_.get(); }

  // Looks up value, of which the low availableBits bits are input.  Asking with fewer bits
  // than the table needs is a programming error.
  uint32_t Decode(uint32_t value, int availableBits) const;

  static uint32_t Symbol(uint32_t entry) { return entry & 0xFFFF; }
  static unsigned CodeLength(uint32_t entry) { return (entry >> 16) & 0xFF; }
  static unsigned ExtraBits(uint32_t entry) { return entry >> 24; }

 private:
  int alphabetSize_;
  int defaultMaxLength_;
  int maxLength_ = 0;
  uint32_t mask_ = 0;
  size_t capacity_ = 0;  // entries allocated
  std::unique_ptr<uint32_t[]> table_;
};

// The fixed codes of RFC 1951 (literal/length lengths 8, 9, 7, 8; 32 distance codes of
// length 5), built once on first use and only read afterwards, so any number of inflations
// may share them.
struct TVzDfFixedTables {
  TVzDfDecodeHuffmanTree Literal{kVzDfLitAlphabet, kVzDfMaxCodeLength};
  TVzDfDecodeHuffmanTree Literal64{kVzDfLitAlphabet, kVzDfMaxCodeLength};
  TVzDfDecodeHuffmanTree Distance{kVzDfDistAlphabet, kVzDfMaxCodeLength};
  static const TVzDfFixedTables& Get();

 private:
  TVzDfFixedTables();
};

}  // namespace vantor
