// Inflater for Deflate (RFC 1951) and Deflate64 streams.
//
// Deflate64 is Deflate with three changes: the window is 64 KB, distance codes 30 and 31
// exist (bases 32769 and 49153, 14 extra bits each), and length symbol 285 means base 3 plus
// 16 extra bits (lengths 3 to 65,538) instead of the fixed length 258.  Everything else -
// block types, the fixed codes, the dynamic header - is shared, so one decoder serves both;
// the mode chooses the length tables, the window size and the highest distance code allowed.
//
// The traps, and what this decoder does about each:
//
// - Decoding tables have two levels (see TVzDfDecodeTable): a main table of 2^11
//   (literal/length) or 2^8 (distance) entries that stays in the L1 cache, and subtables for
//   the rare longer codes.  An entry holds the value (literal, length base or distance base)
//   and the bits to drop, code and extra bits together, so a symbol costs one table read
//   (two for a long code) and one shift.  Tables are filled by doubling and a stream of tiny
//   dynamic blocks stays linear in its size.
// - Code lengths come from the stream and may describe impossible codes.  Over-subscribed
//   lengths are refused; incomplete ones are refused except an empty code and a single code
//   of length 1, which RFC 1951 allows for distances (and which zlib accepts for both
//   literal/length and distance codes).  The unused entries of such a code are error
//   entries, reported as the invalid symbol of their table once the bits are there.
// - The dynamic header's repeat codes may run past HLIT + HDIST, and code 16 may come first
//   with no length to repeat: both are refused before anything is written.
// - A distance may reach before the first byte of output: every copy checks its distance
//   against the bytes held in the window.  Once the window has slid, it holds at least the
//   farthest distance of the format, so the check is one comparison.
// - Fixed codes exist for literal/length symbols 286 and 287 (errors in both modes) and for
//   distance codes 30 and 31 (errors in Deflate mode).  A dynamic header cannot declare them
//   there: HLIT above 286, and HDIST above 30 in Deflate mode, are refused.
// - A stream may end early.  The bit input pads the last word with zeros (at most 3 bytes),
//   so a peek near the end never fails, but padding bits are never consumed: a code, extra
//   bits or stored bytes that would need them fail with "no more compressed data".  Near
//   the end of the data the careful path also checks that the bits which chose a symbol
//   came from the source before judging the symbol, so a cut stream always fails for that
//   reason and not because zeros happened to decode to a bad symbol.  (A fixed block whose
//   end-of-block code, seven zero bits, falls into the padding is therefore cut, too.)
// - Degenerate streams cost work in proportion to their size: an empty stored or fixed block
//   a few operations per input byte; the costliest input is a dynamic block whose codes reach
//   15 bits, which fills a main table of 2^11 entries and its subtables for a header of a
//   few dozen bytes.
//
// The per-symbol work happens in the fast loop (FastLoop) on local copies of the bit and
// window state, with no virtual call: the source is read in 16 KB refills between loop runs
// and the destination is written in 32 KB pieces when the window slides.  Near the end of
// the input buffer or of the window, DecodeSymbolCarefully takes one symbol at a time with
// the checked bit-input calls; both paths give the same results and the same errors.

#include "unzip/VzDfDec.h"

#include <algorithm>
#include <memory>

#include "unzip/VzDfBase.h"
#include "unzip/VzDfCryS.h"
#include "unzip/VzDfHufD.h"
#include "unzip/VzDfOutW.h"
#include "unzip/VzDfStrm.h"
#include "unzip/VzLittleEndian.h"

namespace vantor {

namespace {

constexpr char kErrBlockType[] = "starting new block, but invalid block type [Inflate]";
constexpr char kErrStoredLength[] =
    "invalid stored block (length and NOT length do not match) [InflateStoredBlock]";
constexpr char kErrTooManyLit[] =
    "count of literal codes in dynamic block is greater than 286 [InflateDynamicBlock]";
constexpr char kErrTooManyDist[] =
    "count of distance codes in dynamic block is greater than 30 [InflateDynamicBlock]";
constexpr char kErrCodeLenSymbol[] =
    "decoded a symbol not between 0 and 18 {ReadLitDistCodeLengths}";
constexpr char kErrCodeLenLength[] = "decoded a code length out of range {ReadLitDistCodeLengths}";
constexpr char kErrRepeatNoPrevious[] =
    "repeat of the previous code length, but there is none {ReadLitDistCodeLengths}";
constexpr char kErrRepeatTooLong[] =
    "repeated code lengths run past the literal and distance codes {ReadLitDistCodeLengths}";
constexpr char kErrLengthSymbol[] =
    "decoded an invalid length symbol: greater than 285 [DecodeData]";
constexpr char kErrDistSymbol[] =
    "decoded an invalid distance symbol: greater than 29 [DecodeData]";
constexpr char kErrDistUnassigned[] = "decoded an unassigned distance code [DecodeData]";
constexpr char kErrNoDistances[] =
    "decoded a length, but the block has no distance codes [DecodeData]";
constexpr char kErrDistTooFar[] = "distance reaches before the start of the output [DecodeData]";
constexpr char kErrNoMoreData[] =
    "no more compressed data in stream [TVzDfInBitStream.DiscardBits]";

using TTree = TVzDfDecodeHuffmanTree;
using TTable = TVzDfDecodeTable;

// Why a distance entry is an error: an empty distance code, or in Deflate64 (where codes 0-31
// all exist) an unassigned entry, or in Deflate a code above 29 or unassigned.
const char* DistanceCause(const TTable& dist, bool deflate64) {
  if (dist.MaxLength() == 0) return kErrNoDistances;
  return deflate64 ? kErrDistUnassigned : kErrDistSymbol;
}

inline void Copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
}

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t v[16];
  std::memcpy(v, src, 16);
  std::memcpy(dst, v, 16);
}

// Bits [0, n) of v, n <= 32.
inline uint32_t LowBits(uint64_t v, unsigned n) {
  return static_cast<uint32_t>(v & ((uint64_t{1} << n) - 1));
}

// Copies length bytes from distance bytes back; distance >= 1 and the bytes are held.
// Up to kCopyOverrun bytes past the end of the copy may be overwritten (the window's slack);
// they are produced again before anything reads them.
constexpr int kCopyOverrun = 32;
static_assert(kCopyOverrun <= TVzDfOutputWindow::kSlack);

inline uint8_t* CopyMatch(uint8_t* out, uint32_t distance, uint32_t length) {
  const uint8_t* src = out - distance;
  uint8_t* const end = out + length;
  if (distance >= 16) [[likely]] {
    // Each 16-byte load reads bytes stored before it (src + 16 <= out at every step), so
    // overlapping copies come out right.  Most matches are short: two pieces, no loop.
    Copy16(out, src);
    Copy16(out + 16, src + 16);
    if (length > 32) [[unlikely]] {
      out += 32;
      src += 32;
      do {
        Copy16(out, src);
        out += 16;
        src += 16;
      } while (out < end);
    }
    return end;
  }
  if (distance == 1) {
    // A run of one byte.
    const uint64_t v = *src * 0x0101010101010101ull;
    do {
      std::memcpy(out, &v, 8);
      std::memcpy(out + 8, &v, 8);
      out += 16;
    } while (out < end);
    return end;
  }
  if (distance < 8) {
    // A short period: each 8-byte store gets the period's bytes right at its start, and
    // moving on by the distance doubles it, until 8-byte pieces no longer overlap their
    // source.  (At most three steps, overrunning by less than 16 bytes.)
    do {
      Copy8(out, src);
      out += out - src;
    } while (out - src < 8);
  }
  while (out < end) {
    Copy8(out, src);
    out += 8;
    src += 8;
  }
  return end;
}

class TVzDfInflater {
 public:
  TVzDfInflater(TVzDfInBitStream& in, TVzDfOutputWindow& out, bool deflate64)
      : in_(in),
        out_(out),
        deflate64_(deflate64),
        literals_(TTable::TKind::tkLiteralLength, deflate64),
        distances_(TTable::TKind::tkDistance, deflate64) {}

  void Run() {
    const TVzDfFixedTables& fixed = TVzDfFixedTables::Get();
    for (;;) {
      const uint32_t final = in_.ReadBit();
      const uint32_t type = in_.ReadBits(2);
      switch (type) {
        case 0:
          InflateStoredBlock();
          break;
        case 1:
          if (deflate64_)
            DecodeData<true>(fixed.Literal64, fixed.Distance64);
          else
            DecodeData<false>(fixed.Literal, fixed.Distance);
          break;
        case 2:
          InflateDynamicBlock();
          break;
        default:
          VzDfFail(kErrBlockType);
      }
      if (final != 0) break;
    }
  }

 private:
  void InflateStoredBlock();
  void InflateDynamicBlock();
  void ReadLitDistCodeLengths(uint8_t* lengths, int total);
  template <bool kDeflate64>
  void DecodeData(const TTable& lit, const TTable& dist);
  template <bool kDeflate64>
  bool DecodeSymbolCarefully(const TTable& lit, const TTable& dist);

  TVzDfInBitStream& in_;
  TVzDfOutputWindow& out_;
  bool deflate64_;
  TTree codeLengths_{kVzDfCodeLenAlphabet, kVzDfMaxCodeLenLength};
  TTable literals_;
  TTable distances_;
};

void TVzDfInflater::InflateStoredBlock() {
  in_.AlignToByte();
  uint8_t header[4];
  in_.ReadBuffer(header, 4);
  const uint32_t len = VzLoadLe16(header);
  const uint32_t nlen = VzLoadLe16(header + 2);
  if (nlen != (~len & 0xFFFF)) VzDfFail(kErrStoredLength);
  int64_t left = len;
  while (left > 0) {
    if (out_.Cur >= out_.Limit) out_.Service();
    const int64_t piece =
        std::min<int64_t>({left, TVzDfInBitStream::kBufferSize, out_.Limit - out_.Cur});
    in_.ReadBuffer(out_.Cur, piece);
    out_.Cur += piece;
    left -= piece;
  }
}

void TVzDfInflater::InflateDynamicBlock() {
  const int hlit = static_cast<int>(in_.ReadBits(5)) + 257;
  const int hdist = static_cast<int>(in_.ReadBits(5)) + 1;
  const int hclen = static_cast<int>(in_.ReadBits(4)) + 4;
  if (hlit > kVzDfMaxLitCodes) VzDfFail(kErrTooManyLit);
  if (!deflate64_ && hdist > kVzDfMaxDistCodes) VzDfFail(kErrTooManyDist);

  uint8_t lengths[kVzDfLengthArray] = {};
  for (int i = 0; i < hclen; ++i)
    lengths[kVzDfCodeLengthOrder[i]] = static_cast<uint8_t>(in_.ReadBits(3));
  codeLengths_.Build(lengths, kVzDfCodeLenAlphabet, nullptr, 0, TTree::TCompleteness::cmComplete);

  std::memset(lengths, 0, sizeof lengths);
  ReadLitDistCodeLengths(lengths, hlit + hdist);
  literals_.Build(lengths, hlit, TTable::TCompleteness::cmAllowSingle);
  distances_.Build(lengths + hlit, hdist, TTable::TCompleteness::cmAllowSingle);
  if (deflate64_)
    DecodeData<true>(literals_, distances_);
  else
    DecodeData<false>(literals_, distances_);
}

void TVzDfInflater::ReadLitDistCodeLengths(uint8_t* lengths, int total) {
  const int maxLength = codeLengths_.LookupBitLength();
  int n = 0;
  while (n < total) {
    // The longest code plus the longest repeat field (7 bits for code 18).
    const int peeked = maxLength + 7;
    const uint32_t value = in_.PeekBits(peeked);
    const uint32_t entry = codeLengths_.Decode(value, peeked);
    const uint32_t symbol = TTree::Symbol(entry);
    const unsigned codeLength = TTree::CodeLength(entry);
    in_.Need(entry == kVzDfUnassigned ? maxLength : codeLength, kErrNoMoreData);
    if (symbol > 18) VzDfFail(kErrCodeLenSymbol);
    if (codeLength == 0 || static_cast<int>(codeLength) > maxLength) VzDfFail(kErrCodeLenLength);
    if (symbol < 16) {
      in_.DiscardBits(static_cast<int>(codeLength));
      lengths[n++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t repeated = 0;
    int count;
    int extra;
    if (symbol == 16) {
      if (n == 0) VzDfFail(kErrRepeatNoPrevious);
      repeated = lengths[n - 1];
      extra = 2;
      count = 3;
    } else if (symbol == 17) {
      extra = 3;
      count = 3;
    } else {
      extra = 7;
      count = 11;
    }
    count += static_cast<int>((value >> codeLength) & ((1u << extra) - 1));
    in_.DiscardBits(static_cast<int>(codeLength) + extra);
    if (count > total - n) VzDfFail(kErrRepeatTooLong);
    std::memset(lengths + n, repeated, static_cast<size_t>(count));
    n += count;
  }
}

// A table entry with its bit counts taken from the first bit of the peeked value: through a
// subtable pointer, the main bits are added.
struct TResolved {
  uint32_t Entry;
  unsigned CodeLength;  // bits that chose the symbol (for an error: bits needed first)
  unsigned Total;       // with the extra bits
};

inline TResolved Resolve(const TTable& table, uint64_t value) {
  uint32_t e = table.Entries()[value & table.MainMask()];
  unsigned skipped = 0;
  if ((e & TTable::kSubtable) != 0) {
    skipped = e & 0xFF;
    e = table.Entries()[(e >> 16) + LowBits(value >> skipped, (e >> 8) & 0xF)];
  }
  return {e, skipped + ((e >> 8) & 0xF), skipped + (e & 0xFF)};
}

// Decodes one symbol with the checked bit-input calls; used near the end of the input
// buffer and of the window, where the fast loop's guarantees do not hold.  Returns true at
// the end of block.
template <bool kDeflate64>
bool TVzDfInflater::DecodeSymbolCarefully(const TTable& lit, const TTable& dist) {
  // The longest code with its extra bits: 15 + 16 (Deflate64 length) or 15 + 5.
  const int litPeek = std::min(32, lit.MaxLength() + (kDeflate64 ? 16 : 5));
  const uint32_t value = in_.PeekBits(litPeek);
  const TResolved s = Resolve(lit, value);
  in_.Need(s.CodeLength, kErrNoMoreData);
  if ((s.Entry & TTable::kLiteral) != 0) {
    in_.DiscardBits(static_cast<int>(s.CodeLength));
    *out_.Cur++ = static_cast<uint8_t>(s.Entry >> 16);
    return false;
  }
  if ((s.Entry & TTable::kExceptional) != 0) {
    if ((s.Entry & TTable::kEndOfBlock) == 0) VzDfFail(kErrLengthSymbol);
    in_.DiscardBits(static_cast<int>(s.CodeLength));
    return true;
  }
  const uint32_t length = (s.Entry >> 16) + (LowBits(value, s.Total) >> s.CodeLength);
  in_.DiscardBits(static_cast<int>(s.Total));

  const int distPeek = std::min(32, dist.MaxLength() + 14);
  const uint32_t dvalue = in_.PeekBits(distPeek);
  const TResolved d = Resolve(dist, dvalue);
  in_.Need(d.CodeLength, kErrNoMoreData);
  if ((d.Entry & TTable::kExceptional) != 0) VzDfFail(DistanceCause(dist, kDeflate64));
  const uint32_t distance = (d.Entry >> 16) + (LowBits(dvalue, d.Total) >> d.CodeLength);
  in_.DiscardBits(static_cast<int>(d.Total));
  if (distance > static_cast<uint64_t>(out_.Cur - out_.Start)) VzDfFail(kErrDistTooFar);
  out_.Cur = CopyMatch(out_.Cur, distance, length);
  return false;
}

// Margins of the fast loop, see its entry conditions.
constexpr int64_t kFastInMargin = 32;
constexpr int64_t kFastOutMargin = 3;

// What the fast loop works on, taken from and given back to the bit input and the window.
struct TFastState {
  uint64_t Bits;
  uint32_t Held;
  const uint8_t* In;
  const uint8_t* InLast;  // the loop stops once In passes it
  uint8_t* Out;
  uint8_t* OutLast;  // the loop stops once Out reaches it
  uint8_t* OutStart;
  const uint32_t* Lit;
  uint32_t LitMask;
  const uint32_t* Dist;
  uint32_t DistMask;
  const TTable* DistTable;
  const char* Cause;  // set when the loop stopped at an error
  bool EndOfBlock;
};

// The value carried by a length or distance entry: its base plus the extra bits, which sit
// in saved (the bits before the entry's were dropped) right after the code.  Code plus extra
// bits are at most 15 + 16 (a Deflate64 length), so both counts fit the 32-bit shifts, and
// bit 12 of such an entry (end of block) is clear, so bits 8-12 are the code length.
inline uint32_t EntryValue(uint32_t entry, uint64_t saved) {
  const uint32_t codeAndExtra = static_cast<uint32_t>(saved) & ((1u << (entry & 31)) - 1);
  return (entry >> 16) + (codeAndExtra >> ((entry >> 8) & 31));
}

template <bool kDeflate64>
[[gnu::always_inline]] inline void FastLoop(TFastState& st) {
  // Fast loop.  Entry conditions, checked again after every iteration:
  //  - at least 32 unread source bytes in the input buffer, the zero fill being left to
  //    the careful path.  A refill reads the 8 bytes at in and moves in by at most 7; an
  //    iteration refills at most three times (after a run of literals, after a length,
  //    after a distance), so it reads at most 3 x 7 + 8 = 29 bytes.
  //  - out < limit - 2, limit <= write point.  An iteration writes at most three literals,
  //    or two literals and one copy of at most 258 (65,538) bytes, which the window holds
  //    above the write point, plus the copy's overrun into the slack.  Before anything
  //    that can fail (a length, a distance, an error entry) at most two literals were
  //    written, so out is still below the limit: at the part size nothing after it is
  //    decoded (an error there must not count), as in the careful path.
  // Every entry's bits are dropped as soon as it is read, whatever it turns out to be
  // (saved keeps the bits before, for the extra bits); an error entry gives them back.
  // Bit budget: a refill leaves held >= 56 (it adds whole bytes until 56..63 bits are
  // held).  A main-table entry drops at most 11 + 5 bits (a length with its extra bits;
  // 11 + 16 in Deflate64), a subtable pointer 11 and the subtable entry behind it at most
  // 4 + 5 (4 + 16) more, a distance at most 15 + 13 (15 + 14).  A turn starts after a
  // refill and the drop of its first entry; a run of literals takes at most two more
  // entries before the next refill.  In Deflate a length read right after a refill leaves
  // at least 56 - 16 = 40 bits: enough for the distance (28) and the index of the next
  // entry (11), so the distance needs no refill of its own; a length through a subtable,
  // and every length in Deflate64, is followed by one.  The next entry's index is read
  // before the last refill (at least 11 bits are left), its bits dropped after it.  The
  // refill adds the loaded word even over bits already held: those bits are exactly the
  // ones the load puts there again, so adding them twice changes nothing.
  // Only the low 8 bits of held count inside the loop: an entry is subtracted whole (its
  // low byte is the bits dropped, never more than held, so nothing borrows from above), and
  // the shifts by held use its low 6 bits.
  uint64_t bits = st.Bits;
  uint32_t held = st.Held;
  const uint8_t* in = st.In;
  const uint8_t* const inLast = st.InLast;
  uint8_t* out = st.Out;
  uint8_t* const outLast = st.OutLast;
  uint8_t* const outStart = st.OutStart;
  const uint32_t* const lit = st.Lit;
  constexpr uint32_t litMask = (1u << TTable::kLitMainBits) - 1;
  const uint32_t* const dist = st.Dist;
  constexpr uint32_t distMask = (1u << TTable::kDistMainBits) - 1;
  const char* cause = nullptr;
  bool endOfBlock = false;

#define VZDF_REFILL()                      \
  do {                                     \
    bits |= VzLoadLe64(in) << (held & 63); \
    in += 7 - ((held >> 3) & 7);           \
    held |= 56;                            \
  } while (0)
  // Drops the bits of entry, keeping those before in saved.
#define VZDF_DROP_ENTRY()  \
  do {                     \
    saved = bits;          \
    bits >>= (entry & 63); \
    held -= entry;         \
  } while (0)
  // Reads the entry at index of table and drops its bits.
#define VZDF_TAKE(table, index) \
  do {                          \
    entry = (table)[index];     \
    VZDF_DROP_ENTRY();          \
  } while (0)

  VZDF_REFILL();
  uint32_t entry;
  uint64_t saved;
  VZDF_TAKE(lit, bits & litMask);
  for (;;) {
    if ((entry & TTable::kLiteral) != 0) {
      // A run of literals: up to three without a refill.
      *out++ = static_cast<uint8_t>(entry >> 16);
      VZDF_TAKE(lit, bits & litMask);
      if ((entry & TTable::kLiteral) != 0) {
        *out++ = static_cast<uint8_t>(entry >> 16);
        VZDF_TAKE(lit, bits & litMask);
        if ((entry & TTable::kLiteral) != 0) {
          *out++ = static_cast<uint8_t>(entry >> 16);
          VZDF_REFILL();
          VZDF_TAKE(lit, bits & litMask);
          if (in > inLast || out >= outLast) break;
          continue;
        }
      }
      VZDF_REFILL();
    }
    if ((entry & TTable::kExceptional) != 0) [[unlikely]] {
      const uint64_t symbolBits = saved;
      const uint32_t symbolHeld = held + entry;
      if ((entry & TTable::kSubtable) != 0) {
        VZDF_TAKE(lit, (entry >> 16) + LowBits(bits, (entry >> 8) & 0xF));
        if ((entry & TTable::kLiteral) != 0) {
          *out++ = static_cast<uint8_t>(entry >> 16);
          VZDF_REFILL();
          VZDF_TAKE(lit, bits & litMask);
          if (in > inLast || out >= outLast) break;
          continue;
        }
        if ((entry & TTable::kExceptional) == 0) VZDF_REFILL();
      }
      if ((entry & TTable::kExceptional) != 0) {
        if ((entry & TTable::kEndOfBlock) != 0) {
          endOfBlock = true;
        } else {
          // Reported before the symbol is consumed, as the careful path does.
          cause = kErrLengthSymbol;
          bits = symbolBits;
          held = symbolHeld;
        }
        break;
      }
    }
    const uint32_t length = EntryValue(entry, saved);
    uint32_t dentry = dist[bits & distMask];
    if constexpr (kDeflate64) VZDF_REFILL();
    saved = bits;
    bits >>= (dentry & 63);
    held -= dentry;
    if ((dentry & TTable::kExceptional) != 0) [[unlikely]] {
      const uint64_t symbolBits = saved;
      const uint32_t symbolHeld = held + dentry;
      if ((dentry & TTable::kSubtable) != 0) {
        const uint32_t pointer = dentry;
        dentry = dist[(pointer >> 16) + LowBits(bits, (pointer >> 8) & 0xF)];
        saved = bits;
        bits >>= (dentry & 63);
        held -= dentry;
      }
      if ((dentry & TTable::kExceptional) != 0) {
        cause = DistanceCause(*st.DistTable, kDeflate64);
        bits = symbolBits;
        held = symbolHeld;
        break;
      }
    }
    const uint32_t distance = EntryValue(dentry, saved);
    if (distance > static_cast<uint64_t>(out - outStart)) [[unlikely]] {
      cause = kErrDistTooFar;
      break;
    }
    // The next entry is read before the refill, its bits dropped after it.
    entry = lit[bits & litMask];
    VZDF_REFILL();
    VZDF_DROP_ENTRY();
    out = CopyMatch(out, distance, length);
    if (in > inLast || out >= outLast) break;
  }
#undef VZDF_TAKE
#undef VZDF_DROP_ENTRY
#undef VZDF_REFILL

  // The entry read last was not decoded: its bits go back.
  if (cause == nullptr && !endOfBlock) {
    bits = saved;
    held += entry;
  }
  st.Bits = bits;
  st.Held = held & 63;
  st.In = in;
  st.Out = out;
  st.Cause = cause;
  st.EndOfBlock = endOfBlock;
}

// The fast loop is compiled twice: for any x86-64 and for processors with BMI2, whose
// shifts by a register and bit-field extraction (shrx, shlx, bzhi) take one instruction
// each without tying up the count register; the processor chooses at the first call.
template <bool kDeflate64>
void FastLoopPlain(TFastState& st) {
  FastLoop<kDeflate64>(st);
}

using TFastLoopFn = void (*)(TFastState&);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <bool kDeflate64>
[[gnu::target("bmi2")]] void FastLoopBmi2(TFastState& st) {
  FastLoop<kDeflate64>(st);
}

template <bool kDeflate64>
TFastLoopFn ChooseFastLoop() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2") ? FastLoopBmi2<kDeflate64> : FastLoopPlain<kDeflate64>;
}
#else
template <bool kDeflate64>
TFastLoopFn ChooseFastLoop() {
  return FastLoopPlain<kDeflate64>;
}
#endif

template <bool kDeflate64>
void TVzDfInflater::DecodeData(const TTable& litTable, const TTable& distTable) {
  static const TFastLoopFn fastLoop = ChooseFastLoop<kDeflate64>();
  TFastState st{};
  st.Lit = litTable.Entries();
  st.LitMask = litTable.MainMask();
  st.Dist = distTable.Entries();
  st.DistMask = distTable.MainMask();
  st.DistTable = &distTable;

  for (;;) {
    if (out_.Cur >= out_.Limit) out_.Service();
    if (in_.DataEnd - in_.In < kFastInMargin || out_.Limit - out_.Cur < kFastOutMargin) {
      if (DecodeSymbolCarefully<kDeflate64>(litTable, distTable)) return;
      continue;
    }
    st.Bits = in_.Bits;
    st.Held = in_.Held;
    st.In = in_.In;
    st.InLast = in_.DataEnd - kFastInMargin;
    st.Out = out_.Cur;
    st.OutLast = out_.Limit - (kFastOutMargin - 1);
    st.OutStart = out_.Start;
    fastLoop(st);
    // Back to the checked state: bits above held are cleared.
    in_.Bits = st.Bits & ((uint64_t{1} << st.Held) - 1);
    in_.Held = st.Held;
    in_.In = st.In;
    out_.Cur = st.Out;
    if (st.Cause != nullptr) VzDfFail(st.Cause);
    if (st.EndOfBlock) return;
  }
}

}  // namespace

uint32_t Inflate(TVzStream* source, TVzStream* dest, TVzDeflateHelper& options) {
  if (source == nullptr) throw EVzProgrammingError("Deflate: aSource stream cannot be nil");
  if (dest == nullptr) throw EVzProgrammingError("Deflate: aDest stream cannot be nil");

  TVzDeflateHelper work = options;
  const int64_t sourceStart = source->Position();
  const int64_t destStart = dest->Position();
  if (!work.OnProgress)
    work.StreamSize = 0;
  else if (work.StreamSize == -1)
    work.StreamSize = source->Size();
  const bool testOnly = (work.Options & dfoTestOnly) != 0;
  const bool deflate64 = (work.Options & dfoDeflate64) != 0;
  const bool adler32 = (work.Options & dfoAdler32) != 0;

  // Sizes go back to the caller on every way out.
  auto reportSizes = [&](const TVzDfOutputWindow* window) {
    if (testOnly)
      options.NormalSize = window != nullptr ? window->Produced() : 0;
    else
      options.NormalSize = dest->Position() - destStart;
    options.CompressedSize = source->Position() - sourceStart;
  };

  std::unique_ptr<TVzDfDecryptStream> decrypt;
  TVzStream* input = source;
  if (!work.Passphrase.empty()) {
    decrypt = std::make_unique<TVzDfDecryptStream>(source, work.Passphrase, work.CheckValue);
    if (!decrypt->VerifyHeader()) {
      reportSizes(nullptr);
      throw EVzInflatePasswordError("Inflate: stream is encrypted but passphrase is wrong");
    }
    input = decrypt.get();
  }

  TVzDfOutputWindow window(dest, testOnly, work.PartSize, adler32, deflate64);
  TVzDfInBitStream bits(input, work.StreamSize, &work.OnProgress);

  // After an error the decoded bytes are still written out and the source is positioned;
  // a failure while doing so must not hide the first error.
  auto releaseQuietly = [&] {
    try {
      window.Flush();
    } catch (...) {
    }
    try {
      bits.Release();
    } catch (...) {
    }
    try {
      reportSizes(&window);
    } catch (...) {
    }
  };

  uint32_t checksum = 0;
  try {
    TVzDfInflater(bits, window, deflate64).Run();
    checksum = window.Checksum();
  } catch (const EVzPartSizedInflate&) {
    checksum = 0;
    window.Flush();
  } catch (const EVzAbortProgress&) {
    checksum = 0;
    window.Flush();
  } catch (const EVzInternalInflateError& e) {
    releaseQuietly();
    throw EVzInflateError(std::string("Inflate error, possibly a corrupted compressed stream. "
                                      "(Internal cause: ") +
                          e.what() + ")");
  } catch (...) {
    releaseQuietly();
    throw;
  }
  bits.Release();
  reportSizes(&window);
  return checksum;
}

}  // namespace vantor
