// Explode: method 6, LZ77 with a 4 KB or 8 KB window and Shannon-Fano coded lengths,
// distances and (optionally) literals.
//
// Traps of the format and the choices made here:
// - General purpose bit 1 selects the 8 KB window (7 raw low distance bits, else 6) and
//   bit 2 the literal tree; the shortest match is 3 with a literal tree and 2 without.
// - The trees (literal 256 entries, then length 64, then distance 64) are sent as a count
//   byte (number of following bytes - 1) and run-length bytes: high nibble + 1 entries of bit
//   length low nibble + 1.  A description with more entries than the tree holds is refused.
//   One with fewer leaves the rest without a code: they never match.
// - Codes are handed out from the longest bit length down, in a 16-bit code space, and are
//   read bit-reversed.  A description whose lengths need more than the 16-bit code space
//   (too many short codes) is refused: its codes would wrap and collide.  A sparse tree is
//   fine; bit sequences that match no code decode as 0 after 16 bits, as the format's
//   reference decoder reads them, and the CRC check later tells.
// - Decoding: each tree becomes a table indexed by the next 16 input bits (first bit in
//   bit 0) holding the shortest code that matches them - the same answer a bit-by-bit
//   search gives.  Near the end of an input block fewer than 16 bits may be on hand; then
//   the bits are taken one by one so that the archive is never read before a bit is due.
// - A length code of 63 takes 8 more raw bits; copies may start before the start of output
//   (old PKZIP does this) and then give zero bytes; they may overlap what they produce.
#include <array>
#include <memory>
#include <vector>

#include "unzip/VzLegacyFrame.h"

namespace vantor {
namespace {

constexpr int kCodeBits = 16;
constexpr int kTableEntries = 1 << kCodeBits;
constexpr int kLiteralEntries = 256;
constexpr int kLengthEntries = 64;
constexpr int kDistanceEntries = 64;
constexpr int kLongLength = 63;  // this length code takes 8 more raw bits
static_assert((63 << 7) + 127 + 1 == TVzUnzipHelper::kMaxDistance,
              "the farthest 8 KB-window copy is what the history guarantees");

[[noreturn]] void Corrupt(const char* reason) {
  throw EVzLegacyDataError(std::string("Invalid imploded data: ") + reason);
}

// One decoding table: entry = bit length << 8 | value, 0 for "no code matches".
using TSfTable = std::vector<uint16_t>;

uint32_t Reverse16(uint32_t code) {
  uint32_t r = 0;
  for (int i = 0; i < kCodeBits; ++i) r |= ((code >> i) & 1u) << (kCodeBits - 1 - i);
  return r;
}

// Reads one tree description of `entries` values and builds its table.  Returns false when
// the input ended inside the description (the caller then stops).
bool ReadTree(TVzUnzipHelper& h, int entries, TSfTable& table) {
  std::array<uint8_t, kLiteralEntries> bitLength{};
  const int bytes = static_cast<int>(h.GetBits(8)) + 1;
  int filled = 0;
  for (int i = 0; i < bytes; ++i) {
    const uint32_t b = h.GetBits(8);
    if (h.Eof()) return false;
    const int count = static_cast<int>(b >> 4) + 1;
    const int length = static_cast<int>(b & 15) + 1;
    if (count > entries - filled) Corrupt("tree description longer than its tree");
    for (int k = 0; k < count; ++k) bitLength[filled++] = static_cast<uint8_t>(length);
  }

  // Entries sorted by bit length, then value, get codes from the last one back: the code
  // grows by the increment of the previous length, i.e. 2^(16 - length).
  table.assign(kTableEntries, 0);
  uint32_t code = 0;
  uint32_t increment = 0;
  int lastLength = 0;
  std::array<uint32_t, kLiteralEntries> codes{};
  for (int length = kCodeBits; length >= 1; --length) {
    for (int value = entries - 1; value >= 0; --value) {
      if (bitLength[value] != length) continue;
      code += increment;
      if (code >= uint32_t{kTableEntries}) Corrupt("tree overflows its code space");
      codes[value] = code;
      if (length != lastLength) {
        increment = uint32_t{1} << (kCodeBits - length);
        lastLength = length;
      }
    }
  }
  // Longest codes first, so that a shorter matching code overwrites a longer one.
  for (int length = kCodeBits; length >= 1; --length) {
    for (int value = 0; value < entries; ++value) {
      if (bitLength[value] != length) continue;
      const uint32_t reversed = Reverse16(codes[value]);
      // A code with stray low bits (left by a sparse description) matches nothing.
      if (reversed >> length != 0) continue;
      const auto entry = static_cast<uint16_t>(length << 8 | value);
      for (uint32_t i = reversed; i < uint32_t{kTableEntries}; i += uint32_t{1} << length)
        table[i] = entry;
    }
  }
  return true;
}

int Decode(TVzUnzipHelper& h, const TSfTable& table) {
  if (h.PeekAvailable() >= kCodeBits) {
    const uint16_t entry = table[h.PeekBits() & (kTableEntries - 1)];
    if (entry == 0) {
      h.DropBits(kCodeBits);
      return 0;
    }
    h.DropBits(entry >> 8);
    return entry & 0xFF;
  }
  // Bit by bit: after k bits, the table entry of those k bits followed by zeros names the
  // shortest code matching them; it is the answer once its length is k.
  uint32_t bits = 0;
  for (int k = 1; k <= kCodeBits; ++k) {
    bits |= h.GetBits(1) << (k - 1);
    const uint16_t entry = table[bits];
    if (entry != 0 && (entry >> 8) <= k) return entry & 0xFF;
  }
  return 0;
}

}  // namespace

void Explode(TVzUnzipHelper& h, int dictionarySize, int treeCount) {
  const bool bigWindow = dictionarySize == 8192;
  const bool literalTree = treeCount == 3;
  const int lowBits = bigWindow ? 7 : 6;
  const uint32_t minMatch = literalTree ? 3 : 2;
  if (h.Done()) return;

  TSfTable literals, lengths, distances;
  if (literalTree && !ReadTree(h, kLiteralEntries, literals)) return;
  if (!ReadTree(h, kLengthEntries, lengths)) return;
  if (!ReadTree(h, kDistanceEntries, distances)) return;

  while (!h.Done()) {
    if (h.GetBits(1) != 0) {
      const int literal = literalTree ? Decode(h, literals) : static_cast<int>(h.GetBits(8));
      if (h.Eof()) break;
      h.PutByte(static_cast<uint8_t>(literal));
    } else {
      const uint32_t low = h.GetBits(lowBits);
      const uint32_t high = static_cast<uint32_t>(Decode(h, distances));
      uint32_t length = static_cast<uint32_t>(Decode(h, lengths));
      if (length == kLongLength) length += h.GetBits(8);
      if (h.Eof()) break;
      h.CopyBack(((high << lowBits) | low) + 1, length + minMatch);
    }
  }
}

}  // namespace vantor
