// Decryption of members of the old compression methods (shrunk, reduced, imploded) that
// carry PKWARE's traditional encryption.  The 12-byte encryption header is verified once
// before the first data byte; after that every block of compressed input is decrypted in
// place as it arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "unzip/VzStream.h"
#include "unzip/VzTypes.h"
#include "unzip/VzZipCry.h"

namespace vantor {

class TVzZDecoder {
 public:
  // stream is positioned at the encryption header; retries is the number of passwords tried
  // in all (the first one plus those the handler gives); onPassword may be empty.
  TVzZDecoder(std::string password, bool oneByteCheck, uint32_t checkValue, TVzStream* stream,
              int retries, TVzPasswordRequest onPassword);

  // Reads and checks the encryption header, asking onPassword for another password after
  // each failed try.  On success the stream stands just behind the header and the keys are
  // ready for the data.  Throws EVzUserAbort when the handler aborts and
  // EVzZipInvalidPassword for an empty answer, a missing handler or when the tries run out.
  void VerifyHeader();

  // Decrypts n bytes in place (after a successful VerifyHeader).
  void Decrypt(uint8_t* p, size_t n) { engine_.Decrypt(p, n); }

  // The password that opened the header (or the last one tried).
  const std::string& Password() const { return password_; }

 private:
  std::string password_;
  bool oneByteCheck_;
  uint32_t checkValue_;
  TVzStream* stream_;
  int retries_;
  TVzPasswordRequest onPassword_;
  TVzZipDecryptEngine engine_;
};

}  // namespace vantor
