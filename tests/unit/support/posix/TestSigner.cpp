/*
 * Both helpers pass straight through to the program's own crypto functions, so tests sign exactly
 * as the program's signing does.
 */
#include "support/TestSigner.h"

namespace vantor::testkit {

bool MakeTestKeyPair(std::string& privateKey, std::string& publicKeyPem, std::string& error) {
  return crypto::GenerateKeyPair(privateKey, publicKeyPem, error);
}

bool SignForTest(const std::string& privateKey, std::span<const uint8_t> message,
                 crypto::TSignature& signature, std::string& error) {
  return crypto::SignMessage(privateKey, message, signature, error);
}

}  // namespace vantor::testkit
