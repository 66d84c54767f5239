// Little-endian numbers in stored bytes: the loads that ZIP records, gzip trailers, the CRC's
// word loop and the inflater's bit input use, and a bounded cursor over a record.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vantor {

// Loads from any address (no alignment needed); one instruction on little-endian machines.
inline uint16_t VzLoadLe16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
  return v;
}

inline uint32_t VzLoadLe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline uint64_t VzLoadLe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Reads fixed-size little-endian fields from a byte span.  A read past the end sets a sticky
// failure flag and yields zeros; the caller checks Ok() once per record.
class TVzLeCursor {
 public:
  TVzLeCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return Has(1) ? data_[Advance(1)] : 0; }
  uint16_t U16() { return Has(2) ? VzLoadLe16(data_ + Advance(2)) : 0; }
  uint32_t U32() { return Has(4) ? VzLoadLe32(data_ + Advance(4)) : 0; }
  // Copies count bytes into a string (empty and failed when fewer remain).
  std::string Bytes(size_t count) {
    if (!Has(count)) return {};
    return std::string(reinterpret_cast<const char*>(data_ + Advance(count)), count);
  }
  void Skip(size_t count) {
    if (Has(count)) Advance(count);
  }
  bool Ok() const { return ok_; }
  size_t Offset() const { return pos_; }
  size_t Remaining() const { return ok_ ? size_ - pos_ : 0; }

 private:
  // Whether count more bytes remain; fails the cursor for good when they do not.
  bool Has(size_t count) {
    if (ok_ && size_ - pos_ >= count) return true;
    ok_ = false;
    return false;
  }
  // Moves on by count bytes; returns where the field started.
  size_t Advance(size_t count) {
    const size_t at = pos_;
    pos_ += count;
    return at;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace vantor
