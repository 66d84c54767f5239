// Decoding tables of canonical prefix codes: a single-level one for the code-length code of a
// dynamic block header, a two-level one for the literal/length and distance codes.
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

// Two-level decoding table of a literal/length or distance code, the one the block decoder
// reads per symbol.
//
// A single-level table needs 2^15 entries (128 KB) for the longest codes: it does not stay in
// the L1 cache, and filling it per block costs more than decoding a short block.  Here the
// main table is indexed by the first kLitMainBits (11) or kDistMainBits (8) bits of the
// input: 8 KB and 1 KB.  A code no longer than that is found with one read.  A longer code
// finds a pointer to a subtable indexed by the bits after the main ones; each subtable is
// as large as the longest code sharing its prefix needs.  Codes of a Deflate encoder
// longer than 11 bits are rare by construction (they are the rarest symbols), so nearly
// every symbol costs one read.
//
// Entry layout (32 bits), chosen so that the decoder does as little as possible per symbol:
//   bits 0-7    bits to drop: code length plus extra bits.  Dropping code and extra bits in
//               one shift is what makes a length or distance cost a handful of instructions;
//               the extra bits are still in the value saved before the shift:
//               value = base + ((saved & mask(bits 0-7)) >> (bits 8-11)).
//               Subtable pointer: the main bits (dropped before reading the subtable).
//               Error entry: the bits that must be present before the error is reported.
//   bits 8-11   code length (relative to the main bits in a subtable);
//               subtable pointer: log2 of the subtable size
//   bit 12      end of block (with bit 14)
//   bit 13      subtable pointer (with bit 14)
//   bit 14      exceptional: end of block, subtable pointer or a symbol that is an error
//   bit 15      literal
//   bits 16-31  literal byte, length base, distance base, or subtable start index
class TVzDfDecodeTable {
 public:
  static constexpr uint32_t kLiteral = 0x8000;
  static constexpr uint32_t kExceptional = 0x4000;
  static constexpr uint32_t kSubtable = 0x2000;
  static constexpr uint32_t kEndOfBlock = 0x1000;

  static constexpr int kLitMainBits = 11;
  static constexpr int kDistMainBits = 8;
  // The most entries a main table plus its subtables can need, for any complete code of the
  // alphabet with codes of at most 15 bits, when each subtable is only as large as its
  // longest code needs: 2342 for 288 symbols and 11 main bits, 402 for 32 symbols and 8
  // main bits (counted exhaustively over all codes, as zlib's "enough" program does).  The
  // builder checks the bound anyway, so no stream can write past it.
  static constexpr int kLitEnough = 2342;
  static constexpr int kDistEnough = 402;

  enum class TKind { tkLiteralLength, tkDistance };
  using TCompleteness = TVzDfDecodeHuffmanTree::TCompleteness;

  // deflate64 chooses the length of symbol 285 and whether distance codes 30 and 31 exist.
  TVzDfDecodeTable(TKind kind, bool deflate64);

  // Builds from lengths[0 .. count).  Over-subscribed and refused incomplete codes raise
  // EVzInternalInflateError with the texts of TVzDfDecodeHuffmanTree::Build.
  void Build(const uint8_t* lengths, int count, TCompleteness completeness);

  const uint32_t* Entries() const { return table_; }
  // (1 << kLitMainBits) - 1 or (1 << kDistMainBits) - 1.
  uint32_t MainMask() const { return mainMask_; }
  // The longest code length present (0 for an empty code).
  int MaxLength() const { return maxLength_; }

 private:
  const uint32_t* results_;  // per symbol: value, flags and extra bits, without the length
  int alphabet_;
  int mainLimit_;  // kLitMainBits or kDistMainBits
  int enough_;
  int maxLength_ = 0;
  uint32_t mainMask_ = 0;
  uint32_t table_[kLitEnough];
};

// The fixed codes of RFC 1951 (literal/length lengths 8, 9, 7, 8; 32 distance codes of
// length 5), built once on first use and only read afterwards, so any number of inflations
// may share them.  Deflate and Deflate64 differ in symbol 285 and in distance codes 30, 31.
struct TVzDfFixedTables {
  TVzDfDecodeTable Literal{TVzDfDecodeTable::TKind::tkLiteralLength, false};
  TVzDfDecodeTable Literal64{TVzDfDecodeTable::TKind::tkLiteralLength, true};
  TVzDfDecodeTable Distance{TVzDfDecodeTable::TKind::tkDistance, false};
  TVzDfDecodeTable Distance64{TVzDfDecodeTable::TKind::tkDistance, true};
  static const TVzDfFixedTables& Get();

 private:
  TVzDfFixedTables();
};

}  // namespace vantor
