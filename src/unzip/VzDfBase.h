// Constants and internal errors shared by the parts of the inflater (bit input, decoding
// tables, output window, block decoder).  Nothing here is visible outside the inflater.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "unzip/VzExcept.h"

namespace vantor {

// ---- sizes --------------------------------------------------------------------------------

// Literal/length symbols: 0-255 literals, 256 end of block, 257-285 lengths; 286 and 287 have
// fixed codes but no meaning.  A dynamic block declares at most 286 of them.
constexpr int kVzDfLitAlphabet = 288;
constexpr int kVzDfMaxLitCodes = 286;
// Distance codes: 30 in Deflate, 32 in Deflate64 (codes 30 and 31 reach 32769-65536 back).
constexpr int kVzDfDistAlphabet = 32;
constexpr int kVzDfMaxDistCodes = 30;
constexpr int kVzDfMaxDistCodes64 = 32;
// Code-length alphabet of a dynamic block header.
constexpr int kVzDfCodeLenAlphabet = 19;
constexpr int kVzDfMaxCodeLength = 15;    // literal/length and distance codes
constexpr int kVzDfMaxCodeLenLength = 7;  // code-length codes (3-bit lengths)
// The code lengths a dynamic header can declare: 5 bits + 257 literal codes and 5 bits + 1
// distance codes, i.e. at most 288 + 32 = 320; the array is sized for the 286 + 32 that
// survive the HLIT check.
constexpr int kVzDfLengthArray = 318;
static_assert(kVzDfLengthArray == kVzDfMaxLitCodes + kVzDfMaxDistCodes64);

// Longest single copy: 258 in Deflate, 3 + 65535 in Deflate64 (symbol 285 with 16 extra bits).
constexpr int kVzDfMaxMatch = 258;
constexpr int kVzDfMaxMatch64 = 3 + 0xFFFF;
// Farthest distance: 32 KB in Deflate, 64 KB in Deflate64 (49153 + 14 extra bits).
constexpr int kVzDfMaxDistance = 32768;
constexpr int kVzDfMaxDistance64 = 49153 + 0x3FFF;
static_assert(kVzDfMaxDistance64 == 65536);

// An unassigned table entry: symbol 0xFFFF, length 255, extra 255.  Every symbol check of
// the decoder rejects it before its length is used.
constexpr uint32_t kVzDfUnassigned = 0xFFFFFFFFu;

// ---- constant tables (indexed by symbol - 257 and by distance code) ------------------------

// Length bases of symbols 257-287.  Symbol 285 is 258 in Deflate; in Deflate64 it is base 3
// with 16 extra bits.  286 and 287 have no length (extra 99 marks them).
extern const uint16_t kVzDfLengthBase[31];
extern const uint16_t kVzDfLengthBase64[31];
extern const uint8_t kVzDfLengthExtra[31];
extern const uint8_t kVzDfLengthExtra64[31];
extern const uint32_t kVzDfDistanceBase[32];
extern const uint8_t kVzDfDistanceExtra[32];
// The order in which a dynamic header lists the code-length code lengths.
extern const uint8_t kVzDfCodeLengthOrder[19];

// ---- internal errors ----------------------------------------------------------------------

// A corrupted stream; Inflate turns it into EVzInflateError with this text as the cause.
class EVzInternalInflateError : public EVzException {
 public:
  explicit EVzInternalInflateError(const char* cause) : EVzException(cause) {}
};

// The output reached the requested part size; Inflate stops quietly.
class EVzPartSizedInflate : public EVzException {
 public:
  EVzPartSizedInflate() : EVzException("part size reached") {}
};

[[noreturn]] void VzDfFail(const char* cause);
[[noreturn]] void VzDfProgrammingError(const std::string& text);

}  // namespace vantor
