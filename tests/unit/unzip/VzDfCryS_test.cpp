// The decryption stream under the inflater: header check against the passphrase and the
// check value, the source restored after a failed check, decrypted reads, and misuse.

#include "unzip/VzDfCryS.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "support/Sha256.h"
#include "support/ZipLocal.h"
#include "unzip/VzExcept.h"

namespace vantor {
namespace {

using Bytes = std::vector<uint8_t>;

// Passphrase of the encrypted fixture member. The digest that follows is the SHA-256 of its
// inflated text.
constexpr char kPassword[] = "Seven7seven";
constexpr char kProseSha[] = "f52e5ddc76abe738e38a991bf67b6c319132d4d0a9604182d9d113996332f706";

// The whole archive's bytes, together with the parsed local header of the chosen member.
struct TMember {
  Bytes Zip;
  test::ZipLocalEntry Entry;
};

// prose.txt of zipcrypto_7z.zip: Deflate, encrypted, check byte from the CRC.
TMember Prose() {
  TMember m;
  m.Zip = test::ReadWholeFile(std::string(VANTOR_TEST_DATA) + "/zipcrypto_7z.zip");
  // Scans every local header and keeps the one named prose.txt; method 8 is Deflate.
  for (const auto& e : test::ReadLocalHeaders(m.Zip))
    if (e.Name == "prose.txt") m.Entry = e;
  EXPECT_EQ(m.Entry.Method, 8);
  return m;
}

// A window-bits value of -15 selects raw Deflate without a zlib header, the form stored in a zip.
// One Z_FINISH call must reach the stream end within the expected size.
Bytes RawInflate(const Bytes& in, size_t outSize) {
  Bytes out(outSize);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(VzDfDecryptStream, RightPassphraseDecryptsTheData) {
  const TMember m = Prose();
  TVzMemoryStream source(m.Zip);
  source.SetPosition(static_cast<int64_t>(m.Entry.DataOffset));
  TVzDfDecryptStream s(&source, kPassword, m.Entry.Crc32);
  ASSERT_TRUE(s.VerifyHeader());
  // Verifying consumes the 12-byte encryption header, so the decrypted data starts 12 bytes
  // further on.
  EXPECT_EQ(s.Position(), static_cast<int64_t>(m.Entry.DataOffset + 12));
  // Read in uneven pieces: the keys run on across reads.
  Bytes plain(m.Entry.CompressedSize - 12);
  size_t at = 0;
  // Piece sizes run 1, 4, 13, 40 and so on, with the last one cut to what remains.
  for (size_t piece = 1; at < plain.size(); piece = piece * 3 + 1) {
    const int64_t got =
        s.Read(plain.data() + at, static_cast<int64_t>(std::min(piece, plain.size() - at)));
    ASSERT_GT(got, 0);
    at += static_cast<size_t>(got);
  }
  EXPECT_EQ(test::Sha256Hex(RawInflate(plain, m.Entry.UncompressedSize)), kProseSha);
  // Size reports the whole source, not the member alone.
  EXPECT_EQ(s.Size(), static_cast<int64_t>(m.Zip.size()));
}

TEST(VzDfDecryptStream, FailedCheckRestoresTheSourceAndStaysUnready) {
  const TMember m = Prose();
  struct Case {
    const char* Name;
    std::string Password;
    uint32_t CheckValue;
  };
  const Case cases[] = {
      {"wrong passphrase", "Seven7Seven", m.Entry.Crc32},
      {"right passphrase, other check byte", kPassword, m.Entry.Crc32 ^ 0x01000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVzMemoryStream source(m.Zip);
    source.SetPosition(static_cast<int64_t>(m.Entry.DataOffset));
    TVzDfDecryptStream s(&source, c.Password, c.CheckValue);
    EXPECT_FALSE(s.VerifyHeader());
    // A failed check puts the source back at the data offset.
    EXPECT_EQ(source.Position(), static_cast<int64_t>(m.Entry.DataOffset));
    uint8_t b[4];
    try {
      s.Read(b, 4);
      FAIL() << "read before a valid header";
    } catch (const EVzProgrammingError& e) {
      EXPECT_STREQ(e.what(), "TVzDfDecryptStream.Read: the stream header has not been verified");
    }
  }
  // The restored source serves the next attempt, as the member extraction retries with a
  // new password.
  TVzMemoryStream source(m.Zip);
  source.SetPosition(static_cast<int64_t>(m.Entry.DataOffset));
  TVzDfDecryptStream wrong(&source, "nope", m.Entry.Crc32);
  EXPECT_FALSE(wrong.VerifyHeader());
  TVzDfDecryptStream right(&source, kPassword, m.Entry.Crc32);
  EXPECT_TRUE(right.VerifyHeader());
}

// Writing is always refused. An empty passphrase is refused when the header is verified, not at
// construction.
TEST(VzDfDecryptStream, Misuse) {
  TVzMemoryStream source(Bytes(100, 0x5A));
  TVzDfDecryptStream s(&source, "pw", 0);
  try {
    s.Write("x", 1);
    FAIL();
  } catch (const EVzProgrammingError& e) {
    EXPECT_STREQ(e.what(), "TVzDfDecryptStream.Write: the stream is read-only");
  }
  TVzDfDecryptStream empty(&source, "", 0);
  try {
    empty.VerifyHeader();
    FAIL();
  } catch (const EVzProgrammingError& e) {
    EXPECT_STREQ(e.what(), "TVzZipDecryptEngine.VerifyHeader: need a passphrase");
  }
}

TEST(VzDfDecryptStream, SourceTooShortForAHeaderIsAReadError) {
  // From position 3, only 8 bytes remain, fewer than the 12-byte header. The read fails, and the
  // position is still restored.
  TVzMemoryStream source(Bytes(11, 0x5A));
  source.SetPosition(3);
  TVzDfDecryptStream s(&source, "pw", 0);
  EXPECT_THROW(s.VerifyHeader(), EReadError);
  EXPECT_EQ(source.Position(), 3);
}

}  // namespace
}  // namespace vantor
