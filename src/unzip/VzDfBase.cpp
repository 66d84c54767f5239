/*
 * Defines the Deflate and Deflate64 length and distance tables declared in the header, plus the
 * two helpers that raise the inflater's internal and programming errors as exceptions.
 */
#include "unzip/VzDfBase.h"

namespace vantor {

// Symbols 257..287.
const uint16_t kVzDfLengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                      17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                      99, 115, 131, 163, 195, 227, 258, 0,  0};
// This table differs from the Deflate one only at index 28 (symbol 285), where the base is 3
// instead of 258; with its 16 extra bits the longest copy is 3 + 65535, which is kVzDfMaxMatch64.
const uint16_t kVzDfLengthBase64[31] = {3,  4,   5,   6,   7,   8,   9,  10, 11, 13, 15,
                                        17, 19,  23,  27,  31,  35,  43, 51, 59, 67, 83,
                                        99, 115, 131, 163, 195, 227, 3,  0,  0};
// Indexed by symbol - 257: symbol 265 is index 8, with base 11 and 1 extra bit, so it covers
// lengths 11-12; the 99 entries at 29 and 30 mark symbols 286 and 287.
const uint8_t kVzDfLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const uint8_t kVzDfLengthExtra64[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2,  2,  2, 2,
                                        3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, 99, 99};
// Code c covers distances base[c] to base[c] + 2^extra[c] - 1; code 29 reaches 24577 + 8191 =
// 32768, and codes 30 and 31 exist only for Deflate64.
const uint32_t kVzDfDistanceBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                        17,   25,   33,   49,    65,    97,    129,   193,
                                        257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                        4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t kVzDfDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// This is the fixed order in which a dynamic block header lists its 3-bit code-length code
// lengths; any lengths the header omits belong to the later entries of this order.
const uint8_t kVzDfCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

void VzDfFail(const char* cause) {
  throw EVzInternalInflateError(cause);
}

void VzDfProgrammingError(const std::string& text) {
  throw EVzProgrammingError(text);
}

}  // namespace vantor
