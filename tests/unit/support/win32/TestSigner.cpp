// Keys and signatures through CNG: the private key travels as a BCRYPT_ECCPRIVATE_BLOB, the
// public key as the PEM of its SubjectPublicKeyInfo.
// bcrypt.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <vector>

#include "support/TestSigner.h"

namespace vantor::testkit {

namespace {

// The DER of a P-256 SubjectPublicKeyInfo up to the uncompressed point (04 || X || Y).
const uint8_t kSpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                               0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                               0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

// Standard Base64 with padding. Each group of up to three bytes is packed into 24 bits, with
// missing bytes as zero. A group of n bytes yields n + 1 digits, then '=' up to four characters.
// For example, two bytes give three digits and one '='.
std::string Base64(const std::vector<uint8_t>& data) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t n = std::min<size_t>(3, data.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? data[i + k] : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// The error text names the failing step and gives the NTSTATUS as eight hex digits. The step names
// passed in are short enough for the 96-byte buffer.
std::string Failed(const char* step, NTSTATUS status) {
  char text[96];
  wsprintfA(text, "%s failed: 0x%08lX", step, static_cast<unsigned long>(status));
  return text;
}

// Opens the P-256 ECDSA provider for the object's lifetime. Callers check status_ before using
// handle_. The destructor closes only a handle that was actually opened.
class TAlgorithm {
 public:
  TAlgorithm() {
    status_ = ::BCryptOpenAlgorithmProvider(&handle_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
  }
  ~TAlgorithm() {
    if (handle_) ::BCryptCloseAlgorithmProvider(handle_, 0);
  }
  BCRYPT_ALG_HANDLE handle_ = nullptr;
  NTSTATUS status_;
};

}  // namespace

// Each CNG step runs only if all earlier steps succeeded. The key is destroyed whether or not they
// did, and a single error message then covers every failure. The private key is exported twice:
// first to learn its size, then to fill a buffer of that size.
bool MakeTestKeyPair(std::string& privateKey, std::string& publicKeyPem, std::string& error) {
  TAlgorithm alg;
  if (!BCRYPT_SUCCESS(alg.status_))
    return error = Failed("BCryptOpenAlgorithmProvider", alg.status_), false;
  BCRYPT_KEY_HANDLE key = nullptr;
  NTSTATUS status = ::BCryptGenerateKeyPair(alg.handle_, &key, 256, 0);
  if (BCRYPT_SUCCESS(status)) status = ::BCryptFinalizeKeyPair(key, 0);
  ULONG size = 0;
  if (BCRYPT_SUCCESS(status))
    status = ::BCryptExportKey(key, nullptr, BCRYPT_ECCPRIVATE_BLOB, nullptr, 0, &size, 0);
  // If an earlier step failed, size stays 0 and the empty buffer is never written.
  std::vector<uint8_t> blob(size);
  if (BCRYPT_SUCCESS(status))
    status = ::BCryptExportKey(key, nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(), size, &size, 0);
  if (key) ::BCryptDestroyKey(key);
  if (!BCRYPT_SUCCESS(status)) return error = Failed("key generation", status), false;
  // BCRYPT_ECCKEY_BLOB, then X, Y and d of 32 bytes each.
  privateKey.assign(blob.begin(), blob.end());
  std::vector<uint8_t> spki(std::begin(kSpkiPrefix), std::end(kSpkiPrefix));
  // The blob header is followed by X and then Y, 32 bytes each. These 64 bytes complete the
  // uncompressed point that starts with the prefix's final byte.
  const uint8_t* point = blob.data() + sizeof(BCRYPT_ECCKEY_BLOB);
  spki.insert(spki.end(), point, point + 64);
  const std::string text = Base64(spki);
  publicKeyPem = "-----BEGIN PUBLIC KEY-----\n";
  // PEM body lines hold 64 Base64 characters each; the last line may be shorter.
  for (size_t i = 0; i < text.size(); i += 64) publicKeyPem += text.substr(i, 64) + "\n";
  publicKeyPem += "-----END PUBLIC KEY-----\n";
  return true;
}

// Imports the private blob and signs the SHA-256 digest of the message. Success also requires CNG
// to have written exactly as many bytes as the signature holds.
bool SignForTest(const std::string& privateKey, std::span<const uint8_t> message,
                 crypto::TSignature& signature, std::string& error) {
  TAlgorithm alg;
  if (!BCRYPT_SUCCESS(alg.status_))
    return error = Failed("BCryptOpenAlgorithmProvider", alg.status_), false;
  BCRYPT_KEY_HANDLE key = nullptr;
  std::vector<uint8_t> blob(privateKey.begin(), privateKey.end());
  NTSTATUS status = ::BCryptImportKeyPair(alg.handle_, nullptr, BCRYPT_ECCPRIVATE_BLOB, &key,
                                          blob.data(), static_cast<ULONG>(blob.size()), 0);
  // The digest is computed even when the import failed. Signing is then skipped, and the import's
  // status is reported under the BCryptSignHash label.
  crypto::TSha256Digest digest = crypto::Sha256(message);
  ULONG size = 0;
  if (BCRYPT_SUCCESS(status))
    status = ::BCryptSignHash(key, nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                              signature.data(), static_cast<ULONG>(signature.size()), &size, 0);
  if (key) ::BCryptDestroyKey(key);
  if (!BCRYPT_SUCCESS(status) || size != signature.size())
    return error = Failed("BCryptSignHash", status), false;
  return true;
}

}  // namespace vantor::testkit
