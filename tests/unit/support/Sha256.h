// SHA-256 of a byte sequence, as lower-case hexadecimal: the tests compare decoded output
// with the digests that the fixtures' manifests list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor::test {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t length);
  // Lower-case hexadecimal digest; the object must not be updated afterwards.
  std::string FinalHex();

 private:
  void Block(const uint8_t* p);
  uint32_t h_[8];
  uint8_t buf_[64];
  size_t fill_ = 0;
  uint64_t total_ = 0;
};

std::string Sha256Hex(const void* data, size_t length);
inline std::string Sha256Hex(const std::vector<uint8_t>& data) {
  return Sha256Hex(data.data(), data.size());
}

}  // namespace vantor::test
