// Unreduce: methods 2 to 5, a byte-oriented run/copy scheme behind a "follower set" coder.
//
// Traps of the format and the choices made here:
// - The follower sets come first, for the bytes 255 down to 0 (not up): a 6-bit count and
//   that many 8-bit followers each.  Six bits could say 63, but a set holds at most 32
//   followers; a larger count is corrupt data and refused.
// - A byte is coded relative to the byte decoded before it (0 at the start): with an empty
//   set it is 8 raw bits; otherwise a 1 bit announces 8 raw bits and a 0 bit an index of
//   B bits into the set, B being the bit count of (set size - 1) but at least 1.  A set of 3
//   therefore has 2-bit indexes, one of which (3) names no follower; such an index is
//   refused instead of reading a stale table slot.
// - The decoded bytes drive a second layer with 144 (0x90) as escape: 144 0 is a literal
//   144; 144 V starts a copy whose length lives in the low bits of V (all ones: one more
//   length byte follows) and whose distance takes V's high f bits as its high byte, f being
//   the reduction factor 1 to 4.  The copy is length + 3 bytes from distance + 1 back, at
//   most 4 KB back with factor 4, and may overlap the bytes it produces.
// - Copies from before the start of output give zero bytes.
#include <array>
#include <memory>

#include "unzip/VzLegacyFrame.h"

namespace vantor {
namespace {

constexpr int kMaxFollowers = 32;
constexpr uint8_t kEscape = 144;
constexpr int kMinCopy = 3;
static_assert((15 << 8) + 255 + 1 <= TVzUnzipHelper::kMaxDistance,
              "factor 4 copies stay inside the history");

struct TFollowerSets {
  std::array<std::array<uint8_t, kMaxFollowers>, 256> followers{};
  std::array<uint8_t, 256> count{};
  std::array<uint8_t, 256> indexBits{};
};

// Bits needed to index a set of n followers (n >= 1): those of n - 1, but at least 1.
int IndexBits(int n) {
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}

[[noreturn]] void Corrupt(const char* reason) {
  throw EVzLegacyDataError(std::string("Invalid reduced data: ") + reason);
}

//        other byte: output it
//        +----+
//        v    |        0: output 144
//   rsLiteral -+----------------------------+
//        |  144                             |
//        v                                  |
//   rsEscaped --- V, length bits all ones ---> rsMoreLength
//        |                                      |  length += byte
//        | V, other length                      v
//        +------------------------------> rsDistance -- copy --> rsLiteral
enum class TReduceState {
  rsLiteral,     // plain bytes; 144 escapes
  rsEscaped,     // after 144: 0 means a literal 144, else the length/distance byte V
  rsMoreLength,  // the length was all ones: one more length byte
  rsDistance,    // the low distance byte, then the copy
};

}  // namespace

void Unreduce(TVzUnzipHelper& h, int factor) {
  if (factor < 1 || factor > 4) throw EVzZipInvalidFactor();
  auto sets = std::make_unique<TFollowerSets>();
  TFollowerSets& s = *sets;
  for (int byte = 255; byte >= 0; --byte) {
    const int n = static_cast<int>(h.GetBits(6));
    if (h.Eof()) return;
    if (n > kMaxFollowers) Corrupt("follower set of more than 32 bytes");
    s.count[byte] = static_cast<uint8_t>(n);
    s.indexBits[byte] = static_cast<uint8_t>(n > 0 ? IndexBits(n) : 0);
    for (int i = 0; i < n; ++i) s.followers[byte][i] = static_cast<uint8_t>(h.GetBits(8));
  }

  const uint32_t lengthMask = 0xFFu >> factor;  // 127, 63, 31, 15
  const int distanceShift = 8 - factor;
  TReduceState state = TReduceState::rsLiteral;
  uint8_t last = 0;
  uint32_t v = 0;
  uint32_t length = 0;
  while (!h.Done()) {
    uint8_t byte;
    const int n = s.count[last];
    if (n == 0 || h.GetBits(1) == 1) {
      byte = static_cast<uint8_t>(h.GetBits(8));
    } else {
      const uint32_t index = h.GetBits(s.indexBits[last]);
      if (h.Eof()) break;
      if (index >= static_cast<uint32_t>(n)) Corrupt("follower index beyond its set");
      byte = s.followers[last][index];
    }
    if (h.Eof()) break;
    last = byte;

    switch (state) {
      case TReduceState::rsLiteral:
        if (byte == kEscape)
          state = TReduceState::rsEscaped;
        else
          h.PutByte(byte);
        break;
      case TReduceState::rsEscaped:
        if (byte == 0) {
          h.PutByte(kEscape);
          state = TReduceState::rsLiteral;
        } else {
          v = byte;
          length = v & lengthMask;
          state = length == lengthMask ? TReduceState::rsMoreLength : TReduceState::rsDistance;
        }
        break;
      case TReduceState::rsMoreLength:
        length += byte;
        state = TReduceState::rsDistance;
        break;
      case TReduceState::rsDistance: {
        const uint32_t distance = ((v >> distanceShift) << 8) + byte + 1;
        h.CopyBack(distance, length + kMinCopy);
        state = TReduceState::rsLiteral;
        break;
      }
    }
  }
}

}  // namespace vantor
