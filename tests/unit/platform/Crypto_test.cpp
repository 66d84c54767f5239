// The platform's digests and signatures: SHA-256 against the FIPS 180-2 examples, ECDSA P-256
// verification against the RFC 6979 (A.2.5) signatures, and a key pair of our own through
// sign and verify with every kind of damage.
#include "platform/crypto/Crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::crypto {
namespace {

std::string Hex(const TSha256Digest& d) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TSignature SignatureFromHex(std::string_view r, std::string_view s) {
  TSignature sig{};
  const std::string both = std::string(r) + std::string(s);
  for (size_t i = 0; i < sig.size(); ++i) sig[i] = std::stoi(both.substr(2 * i, 2), nullptr, 16);
  return sig;
}

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  EXPECT_EQ(Hex(Sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256(Bytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million "a", fed in uneven pieces.
  TSha256 hash;
  const std::string piece(997, 'a');
  size_t left = 1000000;
  while (left > 0) {
    const size_t n = std::min(left, piece.size());
    hash.Update(piece.data(), n);
    left -= n;
  }
  EXPECT_EQ(Hex(hash.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// RFC 6979, A.2.5: the P-256 key and its deterministic SHA-256 signatures.
constexpr char kRfcPublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEYP7UuiVanTHJYet0xjVtaMBJuJI7\n"
    "Yfps5mliLmDyn7Z5A/4QCLi8maQa6elWKLxk8vGyDC1+n1F3o8KU1EYimQ==\n"
    "-----END PUBLIC KEY-----\n";

// Its signature of "sample".
TSignature RfcSampleSignature() {
  return SignatureFromHex("EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716",
                          "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
}

TEST(VerifySignature, Rfc6979Vectors) {
  const TSignature sample = RfcSampleSignature();
  const TSignature test =
      SignatureFromHex("F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367",
                       "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083");
  EXPECT_EQ(VerifySignature(kRfcPublicKey, Bytes("sample"), sample), TVerifyResult::vrValid);
  // s has a leading zero byte: the fixed 32-byte form keeps it.
  EXPECT_EQ(VerifySignature(kRfcPublicKey, Bytes("test"), test), TVerifyResult::vrValid);
  EXPECT_EQ(VerifySignature(kRfcPublicKey, Bytes("test"), sample), TVerifyResult::vrInvalid);
  EXPECT_EQ(VerifySignature(kRfcPublicKey, Bytes("samplf"), sample), TVerifyResult::vrInvalid);
  for (size_t i = 0; i < sample.size(); i += 3) {
    TSignature flipped = sample;
    flipped[i] ^= 0x01;
    EXPECT_EQ(VerifySignature(kRfcPublicKey, Bytes("sample"), flipped), TVerifyResult::vrInvalid)
        << i;
  }
  // Degenerate numbers are refused, never a crash: zero, and all ones (beyond the order).
  TSignature zero{}, ones{};
  ones.fill(0xFF);
  EXPECT_EQ(VerifySignature(kRfcPublicKey, Bytes("sample"), zero), TVerifyResult::vrInvalid);
  EXPECT_EQ(VerifySignature(kRfcPublicKey, Bytes("sample"), ones), TVerifyResult::vrInvalid);
}

// The Windows build verifies only: keys are made and check files signed on the vendor's Linux
// machine (vzsign).
#ifdef _WIN32
#define SKIP_WITHOUT_SIGNING() GTEST_SKIP() << "the Windows build does not sign"
#else
#define SKIP_WITHOUT_SIGNING()
#endif

TEST(VerifySignature, OwnKeyPairAndEveryDamage) {
  SKIP_WITHOUT_SIGNING();
  std::string privatePem, publicPem, error;
  ASSERT_TRUE(GenerateKeyPair(privatePem, publicPem, error)) << error;
  EXPECT_NE(privatePem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  EXPECT_NE(publicPem.find("-----BEGIN PUBLIC KEY-----"), std::string::npos);
  std::string derived;
  ASSERT_TRUE(PublicKeyOf(privatePem, derived, error)) << error;
  EXPECT_EQ(derived, publicPem);

  const std::vector<uint8_t> message = Bytes("15.01.2008 patch0801.exe param.exe -\r\n");
  TSignature signature{};
  ASSERT_TRUE(SignMessage(privatePem, message, signature, error)) << error;
  EXPECT_EQ(VerifySignature(publicPem, message, signature), TVerifyResult::vrValid);

  for (size_t i = 0; i < message.size(); i += 7) {
    std::vector<uint8_t> flipped = message;
    flipped[i] ^= 0x01;
    EXPECT_EQ(VerifySignature(publicPem, flipped, signature), TVerifyResult::vrInvalid) << i;
  }
  for (size_t i = 0; i < signature.size(); i += 5) {
    TSignature flipped = signature;
    flipped[i] ^= 0x80;
    EXPECT_EQ(VerifySignature(publicPem, message, flipped), TVerifyResult::vrInvalid) << i;
  }

  std::string otherPrivate, otherPublic;
  ASSERT_TRUE(GenerateKeyPair(otherPrivate, otherPublic, error)) << error;
  EXPECT_EQ(VerifySignature(otherPublic, message, signature), TVerifyResult::vrInvalid);
}

TEST(VerifySignature, OnlyP256PublicKeysAreUsable) {
  const std::string p384 =
      "-----BEGIN PUBLIC KEY-----\n"
      "MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAEyKJMcNfXtHSb32IEbKgn5/J5GNFHAo/N\n"
      "b9zu56dDJOATaAbAQc3UZiEhWwsfaMWPqilMye2S4vyR/XlwRx2x2QHhcATKPCjW\n"
      "z8lGwutzALUrEA9knPS/TSNBwudUTNvW\n"
      "-----END PUBLIC KEY-----\n";
  const std::string rfcKey = kRfcPublicKey;
  const TSignature any{};
  for (const std::string& key :
       {std::string(), std::string("not a key"), p384, rfcKey.substr(0, rfcKey.size() / 2)}) {
    EXPECT_EQ(VerifySignature(key, Bytes("x"), any), TVerifyResult::vrUnusableKey) << key;
  }
  // The RFC key with the last byte of its y coordinate changed, a point off the curve, makes
  // even the key's own signature fail (libcrypto and Windows refuse such a key when they
  // import it, Wine's CNG only in the verification).
  std::string offCurve = rfcKey;
  offCurve.replace(offCurve.find("YimQ=="), 6, "YimA==");
  const TSignature sample = RfcSampleSignature();
  EXPECT_NE(VerifySignature(offCurve, Bytes("sample"), sample), TVerifyResult::vrValid);
}

TEST(VerifySignature, PrivateKeysAreNotPublicOnesAndPublicOnesDoNotSign) {
  SKIP_WITHOUT_SIGNING();
  std::string privatePem, publicPem, error;
  ASSERT_TRUE(GenerateKeyPair(privatePem, publicPem, error));
  const TSignature any{};
  for (const std::string& key : {privatePem, publicPem.substr(0, publicPem.size() / 2)}) {
    EXPECT_EQ(VerifySignature(key, Bytes("x"), any), TVerifyResult::vrUnusableKey) << key;
  }
  TSignature signature;
  EXPECT_FALSE(SignMessage(publicPem, Bytes("x"), signature, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vantor::crypto
