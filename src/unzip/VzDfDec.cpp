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
// - Decoding tables are single-level: 2^(longest code) entries, each holding symbol, code
//   length and the number of extra bits.  A symbol costs one table read, and its code and
//   extra bits are dropped together.  The price is the table size (up to 2^15 entries), so
//   tables are filled by doubling (see TVzDfDecodeHuffmanTree::Build) instead of one store
//   per replicated entry, and a stream of tiny dynamic blocks stays linear in its size.
// - Code lengths come from the stream and may describe impossible codes.  Over-subscribed
//   lengths are refused; incomplete ones are refused except an empty code and a single code
//   of length 1, which RFC 1951 allows for distances (and which zlib accepts for both
//   literal/length and distance codes).  The unused entries of such a code hold
//   kVzDfUnassigned, which every symbol check below rejects before its length is used.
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
//   15 bits, which fills two tables of 2^15 entries for a header of a few dozen bytes (about
//   10^4 stores per input byte, all sequential).
//
// The per-symbol work happens in DecodeData's fast loop on local copies of the bit and
// window state, with no virtual call: the source is read in 16 KB refills between loop runs
// and the destination is written in 32 KB pieces when the window slides.

#include "unzip/VzDfDec.h"

#include <algorithm>
#include <memory>

#include "unzip/VzDfBase.h"
#include "unzip/VzDfCryS.h"
#include "unzip/VzDfHufD.h"
#include "unzip/VzDfOutW.h"
#include "unzip/VzDfStrm.h"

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

// Why a distance entry failed the symbol check: an empty distance code, or in Deflate64 (where
// codes 0-31 all exist) an unassigned entry, or in Deflate a code above 29 or unassigned.
const char* DistanceCause(const TTree& dist, bool deflate64) {
  if (dist.LookupBitLength() == 0) return kErrNoDistances;
  return deflate64 ? kErrDistUnassigned : kErrDistSymbol;
}

// Copies length bytes from distance bytes back; distance >= 1 and the bytes are held.
// Up to 15 bytes past the end of the copy may be overwritten (the window's slack); they are
// produced again before anything reads them.
inline uint8_t* CopyMatch(uint8_t* out, uint32_t distance, uint32_t length) {
  const uint8_t* src = out - distance;
  uint8_t* const end = out + length;
  if (distance >= 16) {
    // Every 16-byte piece reads bytes written before it: src + 16 <= out throughout.
    do {
      uint8_t v[16];
      std::memcpy(v, src, 16);
      std::memcpy(out, v, 16);
      out += 16;
      src += 16;
    } while (out < end);
  } else if (distance >= 8) {
    do {
      uint64_t v;
      std::memcpy(&v, src, 8);
      std::memcpy(out, &v, 8);
      out += 8;
      src += 8;
    } while (out < end);
  } else if (distance == 1) {
    const uint64_t v = *src * 0x0101010101010101ull;
    do {
      std::memcpy(out, &v, 8);
      out += 8;
    } while (out < end);
  } else {
    // A short period: byte by byte, each byte reading one just written.
    do *out++ = *src++;
    while (out < end);
  }
  return end;
}

class TVzDfInflater {
 public:
  TVzDfInflater(TVzDfInBitStream& in, TVzDfOutputWindow& out, bool deflate64)
      : in_(in), out_(out), deflate64_(deflate64) {}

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
            DecodeData<true>(fixed.Literal64, fixed.Distance);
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
  void DecodeData(const TTree& lit, const TTree& dist);
  template <bool kDeflate64>
  bool DecodeSymbolCarefully(const TTree& lit, const TTree& dist);

  TVzDfInBitStream& in_;
  TVzDfOutputWindow& out_;
  bool deflate64_;
  TTree codeLengths_{kVzDfCodeLenAlphabet, kVzDfMaxCodeLenLength};
  TTree literals_{kVzDfMaxLitCodes, kVzDfMaxCodeLength};
  TTree distances_{kVzDfDistAlphabet, kVzDfMaxCodeLength};
};

void TVzDfInflater::InflateStoredBlock() {
  in_.AlignToByte();
  uint8_t header[4];
  in_.ReadBuffer(header, 4);
  const uint32_t len = header[0] | (uint32_t{header[1]} << 8);
  const uint32_t nlen = header[2] | (uint32_t{header[3]} << 8);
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
  literals_.Build(lengths, hlit, deflate64_ ? kVzDfLengthExtra64 : kVzDfLengthExtra, 257,
                  TTree::TCompleteness::cmAllowSingle);
  distances_.Build(lengths + hlit, hdist, kVzDfDistanceExtra, 0,
                   TTree::TCompleteness::cmAllowSingle);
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

// Decodes one symbol with the checked bit-input calls; used near the end of the input
// buffer, where the fast loop's guarantees do not hold.  Returns true at the end of block.
template <bool kDeflate64>
bool TVzDfInflater::DecodeSymbolCarefully(const TTree& lit, const TTree& dist) {
  constexpr uint32_t kMaxDistSymbol = kDeflate64 ? 31 : 29;
  const uint16_t* lengthBase = kDeflate64 ? kVzDfLengthBase64 : kVzDfLengthBase;

  const int litPeek = lit.LookupBitLength() + (kDeflate64 ? 16 : 5);
  const uint32_t value = in_.PeekBits(litPeek);
  const uint32_t entry = lit.Decode(value, litPeek);
  const uint32_t symbol = TTree::Symbol(entry);
  const unsigned codeLength = TTree::CodeLength(entry);
  in_.Need(entry == kVzDfUnassigned ? lit.LookupBitLength() : codeLength, kErrNoMoreData);
  if (symbol == 256) {
    in_.DiscardBits(static_cast<int>(codeLength));
    return true;
  }
  if (symbol < 256) {
    in_.DiscardBits(static_cast<int>(codeLength));
    *out_.Cur++ = static_cast<uint8_t>(symbol);
    return false;
  }
  if (symbol > 285) VzDfFail(kErrLengthSymbol);
  const unsigned extra = TTree::ExtraBits(entry);
  const uint32_t length = lengthBase[symbol - 257] + ((value >> codeLength) & ((1u << extra) - 1));
  in_.DiscardBits(static_cast<int>(codeLength + extra));

  const int distPeek = dist.LookupBitLength() + 14;
  const uint32_t dvalue = in_.PeekBits(distPeek);
  const uint32_t dentry = dist.Decode(dvalue, distPeek);
  const uint32_t dsymbol = TTree::Symbol(dentry);
  const unsigned dlength = TTree::CodeLength(dentry);
  in_.Need(dentry == kVzDfUnassigned ? dist.LookupBitLength() : dlength, kErrNoMoreData);
  if (dsymbol > kMaxDistSymbol) VzDfFail(DistanceCause(dist, kDeflate64));
  const unsigned dextra = TTree::ExtraBits(dentry);
  const uint32_t distance =
      kVzDfDistanceBase[dsymbol] + ((dvalue >> dlength) & ((1u << dextra) - 1));
  in_.DiscardBits(static_cast<int>(dlength + dextra));
  if (distance > static_cast<uint64_t>(out_.Cur - out_.Start)) VzDfFail(kErrDistTooFar);
  out_.Cur = CopyMatch(out_.Cur, distance, length);
  return false;
}

template <bool kDeflate64>
void TVzDfInflater::DecodeData(const TTree& litTree, const TTree& distTree) {
  constexpr uint32_t kMaxDistSymbol = kDeflate64 ? 31 : 29;
  const uint16_t* const lengthBase = kDeflate64 ? kVzDfLengthBase64 : kVzDfLengthBase;
  const uint32_t* const lit = litTree.Table();
  const uint32_t litMask = litTree.Mask();
  const uint32_t* const dist = distTree.Table();
  const uint32_t distMask = distTree.Mask();

  for (;;) {
    if (out_.Cur >= out_.Limit) out_.Service();
    if (in_.DataEnd - in_.In < 16 || out_.Limit - out_.Cur < 2) {
      if (DecodeSymbolCarefully<kDeflate64>(litTree, distTree)) return;
      continue;
    }

    // Fast loop.  Entry conditions, checked again before every iteration:
    //  - at least 12 unread source bytes in the input buffer (16 on entry), the zero fill
    //    being left to the careful path.  An iteration refills at most three times: after a
    //    literal when a length follows, before the distance code, and at its end; each
    //    refill reads the word at in and moves in by at most 4, so the third read ends at
    //    most 12 bytes on.  The refill before the loop makes that 16 for the first iteration;
    //  - out < limit - 1, limit <= write point.  An iteration writes at most one literal and
    //    one copy of at most 258 (65,538) bytes, which the window holds above the write
    //    point, plus the copy's overrun into the slack.  The "- 1" keeps a second symbol
    //    from being decoded once a literal has reached the limit: at the part size nothing
    //    after it is decoded (an error there must not count), as in the careful path.
    // Refill: after it, held >= 32, enough for a literal/length code with its extra bits
    // (at most 15 + 16) and for a distance code with its extra bits (at most 15 + 14), or
    // for two literal codes.  The word is added even when held >= 32; its bits then land
    // above held, where they are exactly the bits the next real load puts there, so adding
    // them twice changes nothing.
    uint64_t bits = in_.Bits;
    unsigned held = in_.Held;
    const uint8_t* in = in_.In;
    const uint8_t* const inLast = in_.DataEnd - 12;
    uint8_t* out = out_.Cur;
    uint8_t* const outLast = out_.Limit - 1;
    uint8_t* const outStart = out_.Start;
    const char* cause = nullptr;
    bool endOfBlock = false;

#define VZDF_REFILL()                              \
  do {                                             \
    bits |= uint64_t{VzDfLoad32(in)} << held;      \
    in += (~held >> 3) & 4; /* 4 when held < 32 */ \
    held |= 32;                                    \
  } while (0)

    // Every iteration starts with held >= 32 and the table entry of the next code already
    // read, so that the read overlaps the previous copy.
    VZDF_REFILL();
    uint32_t entry = lit[bits & litMask];
    do {
      uint32_t symbol = entry & 0xFFFF;
      unsigned codeLength = (entry >> 16) & 0xFF;
      if (symbol < 256) {
        // A literal leaves at least 17 bits, enough to look up the next code.
        bits >>= codeLength;
        held -= codeLength;
        *out++ = static_cast<uint8_t>(symbol);
        entry = lit[bits & litMask];
        symbol = entry & 0xFFFF;
        codeLength = (entry >> 16) & 0xFF;
        if (symbol < 256) {
          bits >>= codeLength;
          held -= codeLength;
          *out++ = static_cast<uint8_t>(symbol);
          VZDF_REFILL();
          entry = lit[bits & litMask];
          continue;
        }
        VZDF_REFILL();
      }
      if (symbol == 256) {
        bits >>= codeLength;
        held -= codeLength;
        endOfBlock = true;
        break;
      }
      if (symbol > 285) {
        cause = kErrLengthSymbol;
        break;
      }
      const unsigned extra = entry >> 24;
      const uint32_t length = lengthBase[symbol - 257] +
                              (static_cast<uint32_t>(bits >> codeLength) & ((1u << extra) - 1));
      bits >>= codeLength + extra;
      held -= codeLength + extra;

      VZDF_REFILL();
      const uint32_t dentry = dist[bits & distMask];
      const uint32_t dsymbol = dentry & 0xFFFF;
      if (dsymbol > kMaxDistSymbol) {
        cause = DistanceCause(distTree, kDeflate64);
        break;
      }
      const unsigned dlength = (dentry >> 16) & 0xFF;
      const unsigned dextra = dentry >> 24;
      const uint32_t distance = kVzDfDistanceBase[dsymbol] +
                                (static_cast<uint32_t>(bits >> dlength) & ((1u << dextra) - 1));
      bits >>= dlength + dextra;
      held -= dlength + dextra;
      if (distance > static_cast<uint64_t>(out - outStart)) {
        cause = kErrDistTooFar;
        break;
      }
      VZDF_REFILL();
      entry = lit[bits & litMask];
      out = CopyMatch(out, distance, length);
    } while (in <= inLast && out < outLast);
#undef VZDF_REFILL

    // Back to the checked state: bits above held are cleared.
    in_.Bits = bits & ((uint64_t{1} << held) - 1);
    in_.Held = held;
    in_.In = in;
    out_.Cur = out;
    if (cause != nullptr) VzDfFail(cause);
    if (endOfBlock) return;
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
