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
// - Decoding: each tree becomes a table indexed by the next n input bits (first bit in
//   bit 0; n the tree's longest code, at most 12) holding the shortest code that matches
//   them - the same answer a bit-by-bit search gives.  The rare codes above 12 bits are
//   searched in a short list, which keeps every table at 8 KB or less.  Near the end of an
//   input block fewer than 16 bits may be on hand; then the bits are taken one by one so
//   that the archive is never read before a bit is due.
// - A length code of 63 takes 8 more raw bits; copies may start before the start of output
//   (old PKZIP does this) and then give zero bytes; they may overlap what they produce.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "unzip/VzLegacyFrame.h"

namespace vantor {
namespace {

constexpr int kCodeBits = 16;
constexpr int kCodeSpace = 1 << kCodeBits;
constexpr int kTableBits = 12;  // longer codes go to the list of long codes
constexpr int kLiteralEntries = 256;
constexpr int kLengthEntries = 64;
constexpr int kDistanceEntries = 64;
constexpr int kLongLength = 63;  // this length code takes 8 more raw bits
static_assert((63 << 7) + 127 + 1 == TVzUnzipHelper::kMaxDistance,
              "the farthest 8 KB-window copy is what the history guarantees");

[[noreturn]] void Corrupt(const char* reason) {
  throw EVzLegacyDataError(std::string("Invalid imploded data: ") + reason);
}

// A code longer than the table reaches.
struct TLongCode {
  int length;
  uint32_t reversed;  // the code as read: first bit in bit 0
  int value;
};

// One tree for decoding.  entries is indexed by the next `bits` input bits and holds
// bit length << 8 | value of the shortest code of at most `bits` bits that matches them, 0
// when none does; its size follows the tree's longest code (at most kTableBits), so the
// usual length and distance trees take a few hundred entries.  longCodes holds the codes
// above kTableBits bits, shortest first.
struct TSfTable {
  int bits = 0;
  std::vector<uint16_t> entries;
  std::vector<TLongCode> longCodes;
};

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
  int longest = 0;
  for (int value = 0; value < entries; ++value) longest = std::max<int>(longest, bitLength[value]);
  table.bits = std::min(longest, kTableBits);
  table.entries.assign(size_t{1} << table.bits, 0);
  table.longCodes.clear();
  uint32_t code = 0;
  uint32_t increment = 0;
  int lastLength = 0;
  std::array<uint32_t, kLiteralEntries> codes{};
  for (int length = kCodeBits; length >= 1; --length) {
    for (int value = entries - 1; value >= 0; --value) {
      if (bitLength[value] != length) continue;
      code += increment;
      if (code >= uint32_t{kCodeSpace}) Corrupt("tree overflows its code space");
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
      if (length > table.bits) {
        table.longCodes.push_back({length, reversed, value});
        continue;
      }
      const auto entry = static_cast<uint16_t>(length << 8 | value);
      for (size_t i = reversed; i < table.entries.size(); i += size_t{1} << length)
        table.entries[i] = entry;
    }
  }
  std::reverse(table.longCodes.begin(), table.longCodes.end());  // shortest first
  return true;
}

int Decode(TVzUnzipHelper& h, const TSfTable& table) {
  if (h.PeekAvailable() >= kCodeBits) {
    const uint64_t peek = h.PeekBits();
    const uint16_t entry = table.entries[peek & (table.entries.size() - 1)];
    if (entry != 0) {
      h.DropBits(entry >> 8);
      return entry & 0xFF;
    }
    for (const TLongCode& c : table.longCodes) {
      if ((peek & ((uint64_t{1} << c.length) - 1)) == c.reversed) {
        h.DropBits(c.length);
        return c.value;
      }
    }
    h.DropBits(kCodeBits);
    return 0;
  }
  // Bit by bit: after k bits, the table entry of those k bits followed by zeros names the
  // shortest code matching them; it is the answer once its length is k.  Beyond the table
  // the long codes of length k are compared.  Without a match the bits are still read up
  // to 16, as the search would.
  uint32_t bits = 0;
  for (int k = 1; k <= kCodeBits; ++k) {
    bits |= h.GetBits(1) << (k - 1);
    if (k <= table.bits) {
      const uint16_t entry = table.entries[bits];
      if (entry != 0 && (entry >> 8) <= k) return entry & 0xFF;
      continue;
    }
    for (const TLongCode& c : table.longCodes)
      if (c.length == k && c.reversed == bits) return c.value;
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
