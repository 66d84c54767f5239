// The cryptography interface over OpenSSL's libcrypto (3.0 API: EVP keys and digests; the
// ECDSA_SIG object only to move between the DER form libcrypto signs and verifies and the
// fixed r || s form of our signature files).
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "platform/crypto/Crypto.h"

namespace vantor::crypto {

namespace {

struct TFreeBio {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct TFreeKey {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct TFreeMdCtx {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct TFreeSig {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
using TBio = std::unique_ptr<BIO, TFreeBio>;
using TKey = std::unique_ptr<EVP_PKEY, TFreeKey>;
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TFreeMdCtx>;
using TSig = std::unique_ptr<ECDSA_SIG, TFreeSig>;

constexpr size_t kCoordinateSize = kSignatureSize / 2;

// The oldest error of libcrypto's queue as text (the queue is emptied).
std::string LibraryError(const char* what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

TBio MemoryBio(std::string_view text) {
  if (text.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  return TBio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// A P-256 key, and nothing else: another curve or another kind of key is refused.
bool IsP256(EVP_PKEY* key) {
  if (key == nullptr || !EVP_PKEY_is_a(key, "EC")) return false;
  char group[64] = {};
  size_t length = 0;
  if (!EVP_PKEY_get_group_name(key, group, sizeof group, &length)) return false;
  const std::string_view name(group, length);
  return name == "prime256v1" || name == "P-256" || name == "secp256r1";
}

TKey ReadPublicKey(std::string_view pem) {
  TBio bio = MemoryBio(pem);
  if (!bio) return nullptr;
  TKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();
  if (!IsP256(key.get())) return nullptr;
  return key;
}

TKey ReadPrivateKey(std::string_view pem, std::string& error) {
  TBio bio = MemoryBio(pem);
  TKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) {
    error = LibraryError("not a PEM private key");
    return nullptr;
  }
  if (!IsP256(key.get())) {
    error = "the private key is not a P-256 key";
    return nullptr;
  }
  return key;
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string PublicKeyPem(EVP_PKEY* key) {
  TBio out(BIO_new(BIO_s_mem()));
  if (!out || !PEM_write_bio_PUBKEY(out.get(), key)) return {};
  return BioText(out.get());
}

}  // namespace

struct TSha256::TState {
  TMdCtx Context{EVP_MD_CTX_new()};
};

TSha256::TSha256() : state_(std::make_unique<TState>()) {
  if (!state_->Context || !EVP_DigestInit_ex(state_->Context.get(), EVP_sha256(), nullptr))
    throw std::bad_alloc();
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* data, size_t length) {
  if (length != 0 && !EVP_DigestUpdate(state_->Context.get(), data, length)) throw std::bad_alloc();
}

TSha256Digest TSha256::Final() {
  TSha256Digest digest{};
  unsigned int length = 0;
  if (!EVP_DigestFinal_ex(state_->Context.get(), digest.data(), &length) || length != digest.size())
    throw std::bad_alloc();
  return digest;
}

TSha256Digest Sha256(std::span<const uint8_t> data) {
  TSha256 hash;
  hash.Update(data.data(), data.size());
  return hash.Final();
}

TVerifyResult VerifySignature(std::string_view publicKeyPem, std::span<const uint8_t> message,
                              const TSignature& signature) {
  TKey key = ReadPublicKey(publicKeyPem);
  if (!key) return TVerifyResult::vrUnusableKey;

  // r || s to the DER form that libcrypto verifies.
  TSig sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(signature.data(), kCoordinateSize, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + kCoordinateSize, kCoordinateSize, nullptr);
  if (!sig || !r || !s || !ECDSA_SIG_set0(sig.get(), r, s)) {
    BN_free(r);
    BN_free(s);
    throw std::bad_alloc();
  }
  unsigned char* der = nullptr;
  const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
  if (derLength <= 0) throw std::bad_alloc();
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(
      der, [](unsigned char* p) { OPENSSL_free(p); });

  TMdCtx context(EVP_MD_CTX_new());
  if (!context) throw std::bad_alloc();
  const bool valid =
      EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), der, static_cast<size_t>(derLength), message.data(),
                       message.size()) == 1;
  ERR_clear_error();
  return valid ? TVerifyResult::vrValid : TVerifyResult::vrInvalid;
}

bool GenerateKeyPair(std::string& privateKeyPem, std::string& publicKeyPem, std::string& error) {
  TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) {
    error = LibraryError("cannot generate a P-256 key");
    return false;
  }
  TBio out(BIO_new(BIO_s_mem()));
  if (!out ||
      !PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
    error = LibraryError("cannot write the private key");
    return false;
  }
  privateKeyPem = BioText(out.get());
  publicKeyPem = PublicKeyPem(key.get());
  if (privateKeyPem.empty() || publicKeyPem.empty()) {
    error = LibraryError("cannot write the key pair");
    return false;
  }
  return true;
}

bool SignMessage(std::string_view privateKeyPem, std::span<const uint8_t> message,
                 TSignature& signature, std::string& error) {
  TKey key = ReadPrivateKey(privateKeyPem, error);
  if (!key) return false;
  TMdCtx context(EVP_MD_CTX_new());
  size_t derLength = 0;
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &derLength, message.data(), message.size()) != 1) {
    error = LibraryError("cannot sign");
    return false;
  }
  std::string der(derLength, '\0');
  auto* derBytes = reinterpret_cast<unsigned char*>(der.data());
  if (EVP_DigestSign(context.get(), derBytes, &derLength, message.data(), message.size()) != 1) {
    error = LibraryError("cannot sign");
    return false;
  }
  const unsigned char* cursor = derBytes;
  TSig sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength)));
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  if (sig) ECDSA_SIG_get0(sig.get(), &r, &s);
  if (!sig || BN_bn2binpad(r, signature.data(), kCoordinateSize) != kCoordinateSize ||
      BN_bn2binpad(s, signature.data() + kCoordinateSize, kCoordinateSize) != kCoordinateSize) {
    error = LibraryError("cannot read the signature back");
    return false;
  }
  return true;
}

bool PublicKeyOf(std::string_view privateKeyPem, std::string& publicKeyPem, std::string& error) {
  TKey key = ReadPrivateKey(privateKeyPem, error);
  if (!key) return false;
  publicKeyPem = PublicKeyPem(key.get());
  if (publicKeyPem.empty()) {
    error = LibraryError("cannot write the public key");
    return false;
  }
  return true;
}

}  // namespace vantor::crypto
