// The vendor's side of signed updates for tests: a new P-256 key pair and signatures made with
// its private half, which the program's verification must accept.  On Linux this is the
// program's own signing (the vzsign tool's functions); the Windows build does not sign, so
// there the kit signs through CNG itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/crypto/Crypto.h"

namespace vantor::testkit {

// privateKey is only for SignForTest; publicKeyPem is a "-----BEGIN PUBLIC KEY-----" text as
// the program takes it.  False with a reason in error.
bool MakeTestKeyPair(std::string& privateKey, std::string& publicKeyPem, std::string& error);
bool SignForTest(const std::string& privateKey, std::span<const uint8_t> message,
                 crypto::TSignature& signature, std::string& error);

}  // namespace vantor::testkit
