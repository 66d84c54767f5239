// Unshrink: method 1, LZW with codes of 9 to 13 bits and partial clearing.
//
// Traps of the format and the choices made here:
// - Code 256 is no string but an escape: the code after it says 1 (widen the codes by one
//   bit) or 2 (partial clear).  The width never shrinks; a widening past 13 bits cannot be
//   encoded and is refused, which also keeps every code inside the 8,193-entry tables.
// - A partial clear frees only leaves: codes from 257 below the next free code that are no
//   other code's prefix.  Freed codes are reused from the lowest one up, so after a clear
//   the table has holes and "next free code" is the lowest hole, not the highest code + 1.
// - The decoder adds each table entry one code late (previous code + first byte of the
//   current string), so the encoder may send the very code that is about to be added (the
//   KwKwK case): its string is the previous string plus that string's first byte.  Only the
//   next free code may be used that way; any other free code is corrupt data.
// - A chain that meets a freed code takes the previous string's first byte and goes on with
//   the previous code.  Corrupt data can make such walks (or a code that became its own
//   prefix after a clear) circle; the walk is bounded by the 8,193-byte stack and refused
//   when it would overflow it.
// - Output stops at the uncompressed size even if codes remain.
#include <array>
#include <memory>

#include "unzip/VzLegacyFrame.h"

namespace vantor {
namespace {

constexpr int kMinBits = 9;
constexpr int kMaxBits = 13;
constexpr int kControlCode = 256;
constexpr int kFirstFreeCode = 257;
constexpr int kCodeLimit = 1 << kMaxBits;   // 8192: no code reaches it; "table full"
constexpr int kTableSize = kCodeLimit + 1;  // 8,193 entries, as the tables are documented
constexpr int16_t kFreeCode = -1;
static_assert(kCodeLimit <= INT16_MAX, "codes are kept in 16-bit prefix entries");

struct TShrinkTables {
  std::array<int16_t, kTableSize> prefix;
  std::array<uint8_t, kTableSize> suffix;
  std::array<uint8_t, kTableSize> stack;
  std::array<uint8_t, kTableSize> marked;
};

[[noreturn]] void Corrupt(const char* reason) {
  throw EVzLegacyDataError(std::string("Invalid shrunk data: ") + reason);
}

int LowestFreeCode(const TShrinkTables& t) {
  int code = kFirstFreeCode;
  while (code < kCodeLimit && t.prefix[code] != kFreeCode) ++code;
  return code;
}

// Frees every code from 257 below nextFree that is no other such code's prefix.
void PartialClear(TShrinkTables& t, int nextFree) {
  for (int code = kFirstFreeCode; code < nextFree; ++code) t.marked[code] = 1;
  for (int code = kFirstFreeCode; code < nextFree; ++code) {
    const int parent = t.prefix[code];
    if (parent >= kFirstFreeCode) t.marked[parent] = 0;
  }
  for (int code = kFirstFreeCode; code < nextFree; ++code)
    if (t.marked[code] != 0) t.prefix[code] = kFreeCode;
}

}  // namespace

void Unshrink(TVzUnzipHelper& h) {
  if (h.Done()) return;
  // Left uninitialised on purpose: prefix is filled below, suffix is read only for defined
  // codes, marked only after the partial clear has set it.
  std::unique_ptr<TShrinkTables> tables(new TShrinkTables);
  TShrinkTables& t = *tables;
  t.prefix.fill(kFreeCode);
  for (int c = 0; c < 256; ++c) {
    t.prefix[c] = 0;
    t.suffix[c] = static_cast<uint8_t>(c);
  }

  int width = kMinBits;
  int prev = static_cast<int>(h.GetBits(width));
  if (h.Eof()) return;
  if (prev > 255) Corrupt("first code is not a byte");
  h.PutByte(static_cast<uint8_t>(prev));
  uint8_t prevFirst = static_cast<uint8_t>(prev);
  int nextFree = kFirstFreeCode;

  while (!h.Done()) {
    int code = static_cast<int>(h.GetBits(width));
    while (code == kControlCode && !h.Eof()) {
      const uint32_t command = h.GetBits(width);
      if (h.Eof()) break;
      if (command == 1) {
        if (width == kMaxBits) Corrupt("code width above 13 bits");
        ++width;
      } else if (command == 2) {
        PartialClear(t, nextFree);
        nextFree = LowestFreeCode(t);
      }
      code = static_cast<int>(h.GetBits(width));
    }
    if (h.Eof()) break;

    int sp = 0;
    int walk = code;
    if (t.prefix[code] == kFreeCode) {
      if (code != nextFree) Corrupt("code is neither defined nor the next free code");
      t.stack[sp++] = prevFirst;
      walk = prev;
    }
    while (walk > kControlCode) {
      if (sp == kTableSize) Corrupt("string longer than the stack");
      if (t.prefix[walk] == kFreeCode) {
        t.stack[sp++] = prevFirst;
        walk = prev;
      } else {
        t.stack[sp++] = t.suffix[walk];
        walk = t.prefix[walk];
      }
    }
    if (walk == kControlCode) Corrupt("string built on the escape code");

    const auto first = static_cast<uint8_t>(walk);
    h.PutByte(first);
    h.PutReversed(t.stack.data(), sp);

    if (nextFree < kCodeLimit) {
      t.prefix[nextFree] = static_cast<int16_t>(prev);
      t.suffix[nextFree] = first;
      do {
        ++nextFree;
      } while (nextFree < kCodeLimit && t.prefix[nextFree] != kFreeCode);
    }
    prev = code;
    prevFirst = first;
  }
}

}  // namespace vantor
