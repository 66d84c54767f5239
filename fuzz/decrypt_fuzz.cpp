// Fuzz target of the decryption stream in front of the inflater.
//
//   byte 0      passphrase length n (0 to 15; 0 means "fuzz")
//   bytes 1..n  the passphrase
//   next 4      check value, little-endian
//   next 1      bit 0 Deflate64
//   rest        the encrypted member: 12-byte encryption header, then the data
//
// A wrong passphrase must leave the source where it was; a right one must account for the
// 12 header bytes in the compressed size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "unzip/VzDfDec.h"
#include "unzip/VzExcept.h"
#include "unzip/VzStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  if (size < 1) return 0;
  const size_t n = data[0] & 15;
  if (size < 1 + n + 5) return 0;
  std::string password(reinterpret_cast<const char*>(data + 1), n);
  if (password.empty()) password = "fuzz";
  const uint8_t* p = data + 1 + n;
  const uint32_t check = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  const bool deflate64 = (p[4] & 1) != 0;
  const std::vector<uint8_t> member(p + 5, data + size);

  // Some bytes in front, so that "where it was" is not the start of the stream.
  std::vector<uint8_t> all(7, 0xA5);
  all.insert(all.end(), member.begin(), member.end());
  TVzMemoryStream source(all);
  source.SetPosition(7);
  TVzBitBucketStream sink;
  TVzDeflateHelper h;
  h.Options = 15 | (deflate64 ? dfoDeflate64 : 0);
  h.Passphrase = password;
  h.CheckValue = check;
  try {
    Inflate(&source, &sink, h);
    if (h.CompressedSize < 12 || h.CompressedSize > static_cast<int64_t>(member.size()))
      std::abort();
  } catch (const EVzInflatePasswordError&) {
    if (source.Position() != 7 || h.CompressedSize != 0) std::abort();
  } catch (const EVzInflateError&) {
  } catch (const EReadError&) {
    if (member.size() >= 12 || source.Position() != 7) std::abort();
  }
  return 0;
}
