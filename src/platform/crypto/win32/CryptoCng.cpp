// Digests and signatures of the Windows build from CNG (bcrypt): SHA-256 and the ECDSA P-256
// check of update signatures.  The vendor's side (key generation, signing) is not offered
// here: the signing tool runs on the vendor's Linux machines.
// windows.h first: bcrypt.h builds on its types.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/crypto/Crypto.h"

namespace vantor::crypto {

namespace {

bool Ok(NTSTATUS status) {
  return status >= 0;
}

class TAlgorithm {
 public:
  explicit TAlgorithm(const wchar_t* name) {
    if (!Ok(::BCryptOpenAlgorithmProvider(&handle_, name, nullptr, 0))) handle_ = nullptr;
  }
  ~TAlgorithm() {
    if (handle_) ::BCryptCloseAlgorithmProvider(handle_, 0);
  }
  TAlgorithm(const TAlgorithm&) = delete;
  TAlgorithm& operator=(const TAlgorithm&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The DER of a P-256 SubjectPublicKeyInfo up to the point: SEQUENCE { SEQUENCE { id-ecPublicKey,
// prime256v1 }, BIT STRING { 0x04 (uncompressed) ...
constexpr uint8_t kP256SpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48,
                                       0xCE, 0x3D, 0x02, 0x01, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                       0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

// The bytes of the first "-----BEGIN PUBLIC KEY-----" block; empty when there is none.
std::vector<uint8_t> PemBody(std::string_view pem) {
  const std::string_view begin = "-----BEGIN PUBLIC KEY-----";
  const std::string_view end = "-----END PUBLIC KEY-----";
  const size_t a = pem.find(begin);
  if (a == std::string_view::npos) return {};
  const size_t b = pem.find(end, a + begin.size());
  if (b == std::string_view::npos) return {};
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : pem.substr(a + begin.size(), b - a - begin.size())) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;  // line breaks, padding
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 3) {
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  } else if (count == 2) {
    out.push_back(static_cast<uint8_t>(bits >> 4));
  }
  return out;
}

bool NotOffered(std::string& error) {
  error = "not offered by the Windows build (the signing tool runs on Linux)";
  return false;
}

}  // namespace

struct TSha256::TState {
  TAlgorithm algorithm{BCRYPT_SHA256_ALGORITHM};
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~TState() {
    if (hash) ::BCryptDestroyHash(hash);
  }
};

TSha256::TSha256() : state_(std::make_unique<TState>()) {
  if (!state_->algorithm.get() ||
      !Ok(::BCryptCreateHash(state_->algorithm.get(), &state_->hash, nullptr, 0, nullptr, 0, 0)))
    throw std::runtime_error("SHA-256 is not available");
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(length, 1u << 30));
    ::BCryptHashData(state_->hash, const_cast<PUCHAR>(p), piece, 0);
    p += piece;
    length -= piece;
  }
}

TSha256Digest TSha256::Final() {
  TSha256Digest digest{};
  ::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  return digest;
}

TSha256Digest Sha256(std::span<const uint8_t> data) {
  TSha256 hash;
  hash.Update(data.data(), data.size());
  return hash.Final();
}

TVerifyResult VerifySignature(std::string_view publicKeyPem, std::span<const uint8_t> message,
                              const TSignature& signature) {
  const std::vector<uint8_t> der = PemBody(publicKeyPem);
  constexpr size_t kPoint = 64;
  if (der.size() != sizeof kP256SpkiPrefix + kPoint ||
      !std::equal(std::begin(kP256SpkiPrefix), std::end(kP256SpkiPrefix), der.begin()))
    return TVerifyResult::vrUnusableKey;
  std::vector<uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB) + kPoint);
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, der.data() + sizeof kP256SpkiPrefix, kPoint);

  TAlgorithm ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!ecdsa.get() || !Ok(::BCryptImportKeyPair(ecdsa.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                                                blob.data(), static_cast<ULONG>(blob.size()), 0)))
    return TVerifyResult::vrUnusableKey;
  TSha256Digest digest = Sha256(message);
  TSignature copy = signature;
  const NTSTATUS status =
      ::BCryptVerifySignature(key, nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                              copy.data(), static_cast<ULONG>(copy.size()), 0);
  ::BCryptDestroyKey(key);
  return Ok(status) ? TVerifyResult::vrValid : TVerifyResult::vrInvalid;
}

bool GenerateKeyPair(std::string&, std::string&, std::string& error) {
  return NotOffered(error);
}

bool SignMessage(std::string_view, std::span<const uint8_t>, TSignature&, std::string& error) {
  return NotOffered(error);
}

bool PublicKeyOf(std::string_view, std::string&, std::string& error) {
  return NotOffered(error);
}

}  // namespace vantor::crypto
