// CRC-32 in two ways, chosen once at run time:
//
// - Slice-by-8 tables (portable): eight bytes per step through eight 256-entry tables, each
//   table advancing the remainder by one more byte of zeros.
// - Carry-less multiplication folding (x86 with PCLMULQDQ, or with VPCLMULQDQ on 512-bit
//   registers for long inputs): the data is read as 128-bit lanes; a lane is "folded" onto the lane
//   F bits later by multiplying its two 64-bit halves with x^(F+63) mod P and x^(F-1) mod P, which
//   keeps the value of the whole message modulo P.  Four lanes are folded in parallel over 64-byte
//   steps, then onto each other, and the last 128-bit remainder plus the tail goes through the
//   tables.  That avoids the usual Barrett reduction, and the constants are computed here from P
//   instead of being copied.
//
// Both see the register as the CRC of a bit-reflected message: bit k of the little-endian
// data is the coefficient of x^(N-1-k).  In that form a 64-bit carry-less product of two
// reflected values is the product polynomial times x (its top bit is bit 0 of the result),
// which is why the constants carry the "-1" in their exponents.  The starting register is
// folded in by XOR-ing it into the first four bytes, which is what the register does to them.

#include "unzip/VzCrc32.h"

#include <array>
#include <cstring>

#include "unzip/VzLittleEndian.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VZ_CRC_CLMUL 1
#endif

namespace vantor {

namespace {

constexpr uint32_t kPolyReflected = 0xEDB88320u;

constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? kPolyReflected ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (int s = 1; s < 8; ++s)
    for (uint32_t i = 0; i < 256; ++i) t[s][i] = t[0][t[s - 1][i] & 0xFF] ^ (t[s - 1][i] >> 8);
  return t;
}

constexpr auto kTables = MakeTables();

uint32_t Crc32Tables(uint32_t crc, const uint8_t* p, size_t n) {
  while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    --n;
  }
  while (n >= 8) {
    const uint32_t a = VzLoadLe32(p) ^ crc;
    const uint32_t b = VzLoadLe32(p + 4);
    crc = kTables[7][a & 0xFF] ^ kTables[6][(a >> 8) & 0xFF] ^ kTables[5][(a >> 16) & 0xFF] ^
          kTables[4][a >> 24] ^ kTables[3][b & 0xFF] ^ kTables[2][(b >> 8) & 0xFF] ^
          kTables[1][(b >> 16) & 0xFF] ^ kTables[0][b >> 24];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

#ifdef VZ_CRC_CLMUL

// x^n mod P in the ordinary (unreflected) form, P = x^32 + 0x04C11DB7.
constexpr uint32_t XPowModP(int n) {
  uint32_t r = 1;  // x^0
  for (int i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
  return r;
}

// A polynomial of degree < 32 as a reflected 64-bit operand: x^d at bit 63 - d.
constexpr uint64_t Reflect64(uint32_t poly) {
  uint64_t r = 0;
  for (int d = 0; d < 32; ++d)
    if ((poly >> d) & 1) r |= uint64_t{1} << (63 - d);
  return r;
}

// Folding constants for a distance of f bits: the lane's first (low) half is multiplied by
// x^(f+63), its second half by x^(f-1).
struct TFold {
  uint64_t Low, High;
};
constexpr TFold Fold(int f) {
  return {Reflect64(XPowModP(f + 63)), Reflect64(XPowModP(f - 1))};
}
constexpr TFold kFold512 = Fold(512);
constexpr TFold kFold128 = Fold(128);

__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldLane(__m128i lane, __m128i k,
                                                                 __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);  // low half of lane * k.Low
  const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);  // high half of lane * k.High
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// n >= 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t Crc32Clmul(uint32_t crc, const uint8_t* p,
                                                             size_t n) {
  const __m128i k512 =
      _mm_set_epi64x(static_cast<long long>(kFold512.High), static_cast<long long>(kFold512.Low));
  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kFold128.High), static_cast<long long>(kFold128.Low));
  auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };

  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = load(p + 16);
  __m128i x2 = load(p + 32);
  __m128i x3 = load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    x0 = FoldLane(x0, k512, load(p));
    x1 = FoldLane(x1, k512, load(p + 16));
    x2 = FoldLane(x2, k512, load(p + 32));
    x3 = FoldLane(x3, k512, load(p + 48));
    p += 64;
    n -= 64;
  }
  x0 = FoldLane(x0, k128, x1);
  x0 = FoldLane(x0, k128, x2);
  x0 = FoldLane(x0, k128, x3);
  while (n >= 16) {
    x0 = FoldLane(x0, k128, load(p));
    p += 16;
    n -= 16;
  }
  // The remainder is a 16-byte message whose CRC from a zero register continues over the tail.
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x0);
  return Crc32Tables(Crc32Tables(0, rest, 16), p, n);
}

#define VZ_CRC_TARGET512 __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))

VZ_CRC_TARGET512 inline __m512i Broadcast512(const TFold& f) {
  const auto h = static_cast<long long>(f.High), l = static_cast<long long>(f.Low);
  return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

VZ_CRC_TARGET512 inline __m512i FoldLane512(__m512i lane, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lane, k, 0x00),
                                   _mm512_clmulepi64_epi128(lane, k, 0x11), next, 0x96);
}

VZ_CRC_TARGET512 inline __m512i Load512(const uint8_t* q) {
  return _mm512_loadu_si512(q);
}

// A 128-bit lane moved f bits forward (to be XOR-ed onto the lane there).
VZ_CRC_TARGET512 inline __m128i Moved128(__m128i lane, const TFold& f) {
  const __m128i k = _mm_set_epi64x(static_cast<long long>(f.High), static_cast<long long>(f.Low));
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

// 512-bit lanes: four of them folded over 256-byte steps, then onto each other, then the
// four 128-bit parts of the last one onto its top part.  n >= 256.
VZ_CRC_TARGET512 uint32_t Crc32Clmul512(uint32_t crc, const uint8_t* p, size_t n) {
  constexpr TFold kFold2048 = Fold(2048);
  constexpr TFold kFold384 = Fold(384);
  constexpr TFold kFold256 = Fold(256);
  const __m512i k2048 = Broadcast512(kFold2048);
  const __m512i k512 = Broadcast512(kFold512);

  __m512i z0 = _mm512_xor_si512(Load512(p),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
  __m512i z1 = Load512(p + 64);
  __m512i z2 = Load512(p + 128);
  __m512i z3 = Load512(p + 192);
  p += 256;
  n -= 256;
  while (n >= 256) {
    z0 = FoldLane512(z0, k2048, Load512(p));
    z1 = FoldLane512(z1, k2048, Load512(p + 64));
    z2 = FoldLane512(z2, k2048, Load512(p + 128));
    z3 = FoldLane512(z3, k2048, Load512(p + 192));
    p += 256;
    n -= 256;
  }
  z1 = FoldLane512(z0, k512, z1);
  z2 = FoldLane512(z1, k512, z2);
  z3 = FoldLane512(z2, k512, z3);
  while (n >= 64) {
    z3 = FoldLane512(z3, k512, Load512(p));
    p += 64;
    n -= 64;
  }
  alignas(64) uint8_t parts[64];
  _mm512_store_si512(parts, z3);
  auto part = [&parts](int i) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(parts + 16 * i));
  };
  __m128i x = part(3);
  x = _mm_xor_si128(x, Moved128(part(0), kFold384));
  x = _mm_xor_si128(x, Moved128(part(1), kFold256));
  x = _mm_xor_si128(x, Moved128(part(2), kFold128));
  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kFold128.High), static_cast<long long>(kFold128.Low));
  while (n >= 16) {
    x = FoldLane(x, k128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    p += 16;
    n -= 16;
  }
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return Crc32Tables(Crc32Tables(0, rest, 16), p, n);
}

bool HaveClmul512() {
  static const bool have = __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512vl") &&
                           __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul");
  return have;
}

bool HaveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

#endif

}  // namespace

uint32_t VzCrc32Update(uint32_t crc, const uint8_t* data, size_t length) {
#ifdef VZ_CRC_CLMUL
  if (length >= 1024 && HaveClmul512()) return Crc32Clmul512(crc, data, length);
  if (length >= 64 && HaveClmul()) return Crc32Clmul(crc, data, length);
#endif
  return Crc32Tables(crc, data, length);
}

uint32_t VzCrc32UpdatePortable(uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32Tables(crc, data, length);
}

uint32_t VzAdler32Update(uint32_t adler, const uint8_t* data, size_t length) {
  constexpr uint32_t kBase = 65521;
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (length > 0) {
    // 5552 is the most bytes that can be summed before b could overflow 32 bits.
    size_t n = length < 5552 ? length : 5552;
    length -= n;
    // Eight bytes per load: one memory access (and one bounds check in the sanitizer builds)
    // instead of eight.
    for (; n >= 8; n -= 8, data += 8) {
      const uint64_t w = VzLoadLe64(data);
      for (int shift = 0; shift < 64; shift += 8) {
        a += static_cast<uint32_t>(w >> shift) & 0xFF;
        b += a;
      }
    }
    while (n--) {
      a += *data++;
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return (b << 16) | a;
}

}  // namespace vantor
