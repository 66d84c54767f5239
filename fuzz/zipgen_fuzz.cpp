// Fuzz target: ZIP archives built from the fuzzer's bytes, so that the directory reader and
// the member extraction see well-formed archives (right signatures, offsets, counts and
// mostly right CRCs) with up to 2000 members, instead of the few that random bytes yield.
//
// The input is a recipe read by FuzzedDataProvider: the number of members (mostly a few, now
// and then up to 2000), then per member its method, flags, name, data and how to store it.
// Stored members and Deflate members made of stored blocks decode; traditional encryption is
// applied for real with the password "fuzz" (the one the target answers), so encrypted
// members decrypt too.  Other methods get the recipe's bytes as compressed data.  A few XOR
// edits at recipe-chosen offsets then damage the archive where the fuzzer likes.  Every
// member is extracted into a discarding stream.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "unzip/VzUnzPrc.h"
#include "unzip/VzZipTyp.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kPassword[] = "fuzz";
constexpr int kMaxMembers = 2000;

// The byte writing of the generator is neither what is tested nor a choice of the recipe,
// so it is kept out of the coverage instrumentation (and out of line, where inlining would
// bring the instrumentation back): traced byte by byte, it took a fifth of every execution.
#define ZIPGEN_PLAIN __attribute__((noinline, no_sanitize("coverage")))

ZIPGEN_PLAIN void Put16(Bytes& out, uint32_t v) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  out.insert(out.end(), bytes, bytes + 2);
}
ZIPGEN_PLAIN void Put32(Bytes& out, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  out.insert(out.end(), bytes, bytes + 4);
}
ZIPGEN_PLAIN void PutBytes(Bytes& out, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

// zlib's CRC-32 (not instrumented, and a second opinion on the engine's).
uint32_t Crc32(const Bytes& data) {
  return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

// Traditional PKWARE encryption, the writing side of TVzZipDecryptEngine.
class TZipEncrypter {
 public:
  explicit TZipEncrypter(const std::string& password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  ZIPGEN_PLAIN void EncryptTo(Bytes& out, const uint8_t* plain, size_t size) {
    const size_t at = out.size();
    out.resize(at + size);
    for (size_t i = 0; i < size; ++i) out[at + i] = Encrypt(plain[i]);
  }
  uint8_t Encrypt(uint8_t plain) {
    const uint32_t temp = (keys_[2] & 0xFFFF) | 2;
    const auto cipher =
        static_cast<uint8_t>(plain ^ static_cast<uint8_t>((temp * (temp ^ 1)) >> 8));
    Update(plain);
    return cipher;
  }

 private:
  // One byte of the raw CRC-32 register (zlib's crc32 pre- and post-inverts it).
  static uint32_t CrcByte(uint32_t crc, uint8_t b) {
    return ~static_cast<uint32_t>(crc32(~crc & 0xFFFFFFFFu, &b, 1));
  }
  void Update(uint8_t plain) {
    keys_[0] = CrcByte(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = CrcByte(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }
  uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

struct TMember {
  uint16_t VersionNeeded = 20;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t Time = 0, Date = 0x3A21;
  uint32_t Crc = 0;
  uint32_t CompressedSize = 0, UncompressedSize = 0;
  std::string Name;
  uint32_t Offset = 0;
};

Bytes BuildArchive(FuzzedDataProvider& fdp) {
  static constexpr uint16_t kMethods[] = {0, 8, 8, 0, 9, 1, 2, 3, 4, 5, 6, 8, 0, 12, 99};
  // Most archives hold up to 16 members, so that the time goes to what the members hold;
  // one in sixteen holds up to 2000 (those the recipe has no bytes left for are empty stored
  // members).  Every input used to ask for up to 2000, which held the target to a few dozen
  // executions per second.
  const uint8_t shape = fdp.ConsumeIntegral<uint8_t>();
  const int count = shape >= 0xF0 ? fdp.ConsumeIntegralInRange<int>(17, kMaxMembers) : shape % 17;
  Bytes out;
  out.reserve(fdp.remaining_bytes() * 2 + 128 * static_cast<size_t>(count) + 64);
  std::vector<TMember> members;
  members.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TMember m;
    const uint8_t how = fdp.ConsumeIntegral<uint8_t>();
    m.Method = kMethods[how % (sizeof kMethods / sizeof kMethods[0])];
    m.Flags = fdp.ConsumeIntegral<uint16_t>() & 0x0806;  // method 6 options, UTF-8 names
    m.Name = fdp.ConsumeRandomLengthString(48);
    if (m.Name.empty()) m.Name = "m" + std::to_string(i);
    const std::string payloadText = fdp.ConsumeRandomLengthString(512);
    const Bytes payload(payloadText.begin(), payloadText.end());

    Bytes plain, stored;  // the member's data and what the archive holds
    if (m.Method == 0) {
      plain = stored = payload;
    } else if (m.Method == 8 && (how & 0x20)) {
      // A Deflate stream of one final stored block.
      plain = payload;
      stored = {0x01};
      Put16(stored, static_cast<uint32_t>(payload.size()));
      Put16(stored, static_cast<uint32_t>(~payload.size() & 0xFFFF));
      stored.insert(stored.end(), payload.begin(), payload.end());
    } else {
      stored = payload;  // raw compressed data of the fuzzer's choice
    }
    m.Crc = plain.empty() && !stored.empty() ? fdp.ConsumeIntegral<uint32_t>() : Crc32(plain);
    m.UncompressedSize = plain.empty() && !stored.empty() ? fdp.ConsumeIntegral<uint16_t>()
                                                          : static_cast<uint32_t>(plain.size());
    if (m.Method == 9) m.VersionNeeded = 21;
    if (how & 0x40) m.Crc ^= 1u << (how & 31);  // a wrong CRC now and then
    if (how & 0x80) {
      m.Flags |= 1;
      TZipEncrypter enc(kPassword);
      Bytes encrypted;
      uint8_t header[12];
      for (int k = 0; k < 11; ++k) header[k] = static_cast<uint8_t>(k * 29);
      header[11] = static_cast<uint8_t>(m.Crc >> 24);
      encrypted.reserve(sizeof header + stored.size());
      enc.EncryptTo(encrypted, header, sizeof header);
      enc.EncryptTo(encrypted, stored.data(), stored.size());
      stored = std::move(encrypted);
    }
    m.CompressedSize = static_cast<uint32_t>(stored.size());
    m.Offset = static_cast<uint32_t>(out.size());

    Put32(out, 0x04034B50);
    Put16(out, m.VersionNeeded);
    Put16(out, m.Flags);
    Put16(out, m.Method);
    Put16(out, m.Time);
    Put16(out, m.Date);
    Put32(out, m.Crc);
    Put32(out, m.CompressedSize);
    Put32(out, m.UncompressedSize);
    Put16(out, static_cast<uint32_t>(m.Name.size()));
    Put16(out, 0);
    PutBytes(out, m.Name.data(), m.Name.size());
    PutBytes(out, stored.data(), stored.size());
    members.push_back(std::move(m));
  }

  const auto directoryOffset = static_cast<uint32_t>(out.size());
  for (const TMember& m : members) {
    Put32(out, 0x02014B50);
    Put16(out, 0x031E);  // made by Unix, 3.0
    Put16(out, m.VersionNeeded);
    Put16(out, m.Flags);
    Put16(out, m.Method);
    Put16(out, m.Time);
    Put16(out, m.Date);
    Put32(out, m.Crc);
    Put32(out, m.CompressedSize);
    Put32(out, m.UncompressedSize);
    Put16(out, static_cast<uint32_t>(m.Name.size()));
    Put16(out, 0);  // extra
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, 0100644u << 16);
    Put32(out, m.Offset);
    PutBytes(out, m.Name.data(), m.Name.size());
  }
  const auto directorySize = static_cast<uint32_t>(out.size()) - directoryOffset;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(members.size()));
  Put16(out, static_cast<uint32_t>(members.size()));
  Put32(out, directorySize);
  Put32(out, directoryOffset);
  Put16(out, 0);

  // Damage: XOR edits at chosen places.
  const int edits = fdp.ConsumeIntegralInRange<int>(0, 3);
  for (int e = 0; e < edits && !out.empty(); ++e) {
    const size_t at = fdp.ConsumeIntegral<uint32_t>() % out.size();
    out[at] ^= fdp.ConsumeIntegralInRange<uint8_t>(1, 255);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  FuzzedDataProvider fdp(data, size);
  Bytes zip = BuildArchive(fdp);
  TVzZipArchive archive("fuzz.zip", std::make_unique<TVzMemoryStream>(std::move(zip)));
  VzInstallZipExtraction(archive);
  archive.Password = kPassword;
  archive.PasswordRetries = 1;
  archive.OnItemFailure = [](const TVzArchiveItem&, TVzProcessType, TVzErrorClass, int) {};
  try {
    archive.LoadDirectory();
  } catch (const std::exception&) {
  }
  for (int i = 0; i < archive.Count(); ++i) {
    archive.CurrentItem = i;
    TVzBitBucketStream out;
    try {
      archive.ExtractItemToStream(i, &out);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
