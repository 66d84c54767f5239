/*
 * Runs the traditional ZIP key schedule that decrypts member bytes and checks the encryption
 * header, and a retry loop that offers passwords to a caller's acceptance test.
 */
#include "unzip/VzZipCry.h"

#include <algorithm>
#include <utility>

#include "unzip/VzCrc32.h"
#include "unzip/VzExcept.h"

namespace vantor {

// Each plain byte moves key 0 by CRC-32, key 1 by key 0's low byte, and key 2 by key 1's top byte,
// so bytes must be fed in stream order.
void TVzZipDecryptEngine::UpdateKeys(uint8_t plain) {
  keys_[0] = VzCrc32Update(keys_[0], &plain, 1);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  const auto high = static_cast<uint8_t>(keys_[1] >> 24);
  keys_[2] = VzCrc32Update(keys_[2], &high, 1);
}

void TVzZipDecryptEngine::InitKeys(const std::string& password) {
  keys_[0] = 305419896u;
  keys_[1] = 591751049u;
  keys_[2] = 878082192u;
  for (unsigned char c : password) UpdateKeys(c);
}

bool TVzZipDecryptEngine::DecryptHeader(uint8_t* header, uint32_t checkValue) {
  Decrypt(header, kHeaderSize);
  return header[kHeaderSize - 1] == static_cast<uint8_t>(checkValue >> 24);
}

std::string VzTryPasswords(std::string first, int tries, const TVzPasswordRequest& onPassword,
                           const std::function<bool(const std::string& password)>& accept) {
  // A retry count below one would refuse every member without a single try.
  tries = std::max(1, tries);
  std::string password = std::move(first);
  for (int attempt = 1;; ++attempt) {
    if (accept(password)) return password;
    // With tries 3: the first password, then at most two handler answers before giving up.
    if (attempt >= tries || !onPassword) throw EVzZipInvalidPassword();
    std::string answer;
    if (!onPassword(answer)) throw EVzUserAbort();
    if (answer.empty()) throw EVzZipInvalidPassword();
    password = std::move(answer);
  }
}

}  // namespace vantor
