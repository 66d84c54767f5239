// PKWARE's traditional ZIP encryption: three 32-bit keys, initialised from the password,
// updated by every plain byte; a 12-byte encryption header in front of the data whose last
// byte, once decrypted, must equal the most significant byte of the check value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "unzip/VzTypes.h"

namespace vantor {

class TVzZipDecryptEngine {
 public:
  static constexpr int kHeaderSize = 12;

  // Sets the keys from the password.
  void InitKeys(const std::string& password);
  // Decrypts the 12 header bytes in place (keys must be initialised) and tells whether the
  // last one matches the most significant byte of checkValue.
  bool DecryptHeader(uint8_t* header, uint32_t checkValue);
  // Decrypts data in place.
  void Decrypt(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) data[i] = DecryptByte(data[i]);
  }
  uint8_t DecryptByte(uint8_t cipher) {
    const uint32_t temp = (keys_[2] & 0xFFFF) | 2;
    const auto plain =
        static_cast<uint8_t>(cipher ^ static_cast<uint8_t>((temp * (temp ^ 1)) >> 8));
    UpdateKeys(plain);
    return plain;
  }

 private:
  void UpdateKeys(uint8_t plain);
  uint32_t keys_[3] = {0, 0, 0};
};

// Tries passwords until accept takes one: first, then after each refusal one more from
// onPassword, `tries` passwords in all (at least one).  Returns the accepted password.  Throws
// EVzUserAbort when the handler aborts, EVzZipInvalidPassword for an empty answer, a missing
// handler or when the tries run out.
std::string VzTryPasswords(std::string first, int tries, const TVzPasswordRequest& onPassword,
                           const std::function<bool(const std::string& password)>& accept);

}  // namespace vantor
