// Digests and signatures from the platform's own cryptography library: OpenSSL's libcrypto
// on Linux (posix/CryptoOpenSsl.cpp), CNG (bcrypt) in the Windows build (a twin in win32/).
// Nothing here is a primitive of our own; this header carries no type of either library, so
// the update engine and the vendor tool see one interface on both platforms.
//
// Signatures are ECDSA over the NIST P-256 curve with SHA-256, held in the fixed 64-byte form
// r || s (each a 32-byte big-endian number), which both libraries can take: libcrypto through
// an ECDSA_SIG built from the two numbers, CNG's BCryptVerifySignature directly.  Public keys
// come as PEM text of a SubjectPublicKeyInfo ("-----BEGIN PUBLIC KEY-----"), private keys as
// PEM of PKCS #8 ("-----BEGIN PRIVATE KEY-----").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vantor::crypto {

inline constexpr size_t kSha256Size = 32;
inline constexpr size_t kSignatureSize = 64;  // r || s of P-256, 32 bytes each
using TSha256Digest = std::array<uint8_t, kSha256Size>;
using TSignature = std::array<uint8_t, kSignatureSize>;

// SHA-256 fed in pieces.  Update after Final is not allowed.
class TSha256 {
 public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;
  void Update(const void* data, size_t length);
  TSha256Digest Final();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

TSha256Digest Sha256(std::span<const uint8_t> data);

enum class TVerifyResult {
  vrValid,       // the signature was made over message by the private key of publicKeyPem
  vrInvalid,     // it was not (another key, other data, or not a signature at all)
  vrUnusableKey  // publicKeyPem is no P-256 public key
};

// Verifies an ECDSA P-256 / SHA-256 signature over message.
TVerifyResult VerifySignature(std::string_view publicKeyPem, std::span<const uint8_t> message,
                              const TSignature& signature);

// ---- the vendor's side (the vzsign tool); not every platform build offers it ----

// A new P-256 key pair as PEM texts.  False with a reason in error.
bool GenerateKeyPair(std::string& privateKeyPem, std::string& publicKeyPem, std::string& error);

// Signs message with a P-256 private key.  False with a reason in error.
bool SignMessage(std::string_view privateKeyPem, std::span<const uint8_t> message,
                 TSignature& signature, std::string& error);

// The PEM public key that belongs to a PEM private key.  False with a reason in error.
bool PublicKeyOf(std::string_view privateKeyPem, std::string& publicKeyPem, std::string& error);

}  // namespace vantor::crypto
