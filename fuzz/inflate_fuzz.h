// The input layout and the check of the inflater fuzz target, shared with the unit test that
// replays the kept inputs (fuzz/regress/inflate/).
//
//   byte 0   mode: bit 0 Deflate64; bits 1-3 the read size of the second pass (1, 2, 3,
//            4, 12, 13, 15 or 4096 bytes per read); bit 4 test-only second pass; bit 5
//            Adler-32; bit 6 part size
//            (1 + 4 x the next two bytes, little-endian)
//   rest     the raw stream
//
// Every input is inflated twice: once from a stream that delivers all it has, once from a
// stream that delivers a few bytes per read.  The second pass runs mostly in the careful
// path near the end of the input buffer (or enters the fast loop with little input), the
// first mostly in the fast loop, so any
// difference between them (checksum, sizes, source position, error text) is a fault.  Errors
// other than corrupted data are faults as well (they escape and end the run).
//
// Plain Deflate without a part size is also inflated by zlib, the oracle: both must accept
// or both refuse the stream, and when they accept, agree on the checksum of the output and
// on the bytes consumed.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "unzip/VzDfDec.h"
#include "unzip/VzExcept.h"
#include "unzip/VzStream.h"

namespace vantor::fuzz {

class TChunkedStream : public TVzMemoryStream {
 public:
  TChunkedStream(std::vector<uint8_t> data, int64_t chunk)
      : TVzMemoryStream(std::move(data)), chunk_(chunk) {}
  int64_t Read(void* buffer, int64_t count) override {
    return TVzMemoryStream::Read(buffer, count < chunk_ ? count : chunk_);
  }

 private:
  int64_t chunk_;
};

struct TInflateOutcome {
  std::string Error;
  uint32_t Check = 0;
  int64_t Normal = 0;
  int64_t Compressed = 0;
  int64_t Position = 0;
};

inline TInflateOutcome RunInflatePass(TVzStream& source, uint32_t options, int64_t partSize) {
  TInflateOutcome o;
  TVzBitBucketStream sink;  // the checksum covers the output; nothing is kept
  TVzDeflateHelper h;
  h.Options = options;
  h.PartSize = partSize;
  try {
    o.Check = Inflate(&source, &sink, h);
  } catch (const EVzInflateError& e) {
    o.Error = e.what();
  }
  o.Normal = h.NormalSize;
  o.Compressed = h.CompressedSize;
  o.Position = source.Position();
  return o;
}

struct TZlibOutcome {
  bool Ok = false;
  uint32_t Check = 0;
  int64_t Consumed = 0;
};

// zlib's raw inflate of the whole stream; the output is only checksummed.
inline TZlibOutcome ZlibInflate(const std::vector<uint8_t>& stream, bool adler) {
  TZlibOutcome o;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return o;
  uint8_t out[65536];
  uLong check = adler ? adler32(0, nullptr, 0) : crc32(0, nullptr, 0);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int rc;
  do {
    z.next_out = out;
    z.avail_out = sizeof out;
    rc = inflate(&z, Z_NO_FLUSH);
    const uInt n = static_cast<uInt>(sizeof out - z.avail_out);
    check = adler ? adler32(check, out, n) : crc32(check, out, n);
  } while (rc == Z_OK && (z.avail_out == 0 || z.avail_in > 0));
  o.Ok = rc == Z_STREAM_END;
  o.Check = static_cast<uint32_t>(check);
  o.Consumed = static_cast<int64_t>(z.total_in);
  inflateEnd(&z);
  return o;
}

// Empty when both passes agree, else what differs.
inline std::string CheckInflateInput(const uint8_t* data, size_t size) {
  if (size < 1) return "";
  const uint8_t mode = data[0];
  size_t skip = 1;
  int64_t partSize = 0;
  if ((mode & 0x40) != 0) {
    if (size < 3) return "";
    partSize = 1 + (data[1] | data[2] << 8) * 4;
    skip = 3;
  }
  const std::vector<uint8_t> stream(data + skip, data + size);
  uint32_t options = 15;
  if ((mode & 1) != 0) options |= dfoDeflate64;
  if ((mode & 0x20) != 0) options |= dfoAdler32;

  TVzMemoryStream whole(stream);
  const TInflateOutcome a = RunInflatePass(whole, options, partSize);
  static constexpr int64_t kReadSizes[8] = {1, 2, 3, 4, 12, 13, 15, 4096};
  TChunkedStream chunked(stream, kReadSizes[(mode >> 1) & 7]);
  const bool testOnly = (mode & 0x10) != 0;
  const TInflateOutcome b =
      RunInflatePass(chunked, options | (testOnly ? dfoTestOnly : 0), partSize);

  auto differ = [&](const char* what) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "passes differ in %s:\n  [%s] check %08x normal %lld compressed %lld\n"
                  "  [%s] check %08x normal %lld compressed %lld",
                  what, a.Error.c_str(), a.Check, static_cast<long long>(a.Normal),
                  static_cast<long long>(a.Compressed), b.Error.c_str(), b.Check,
                  static_cast<long long>(b.Normal), static_cast<long long>(b.Compressed));
    return std::string(text);
  };
  if (a.Error != b.Error) return differ("error");
  if (a.Check != b.Check) return differ("checksum");
  if (a.Normal != b.Normal) return differ("normal size");
  // Stopped at the part size, the fast loop may have read one more symbol than the careful
  // path before it noticed; the output is cut to the part size either way.
  const bool stopped = partSize > 0 && a.Normal == partSize;
  if (a.Error.empty() && !stopped && (a.Compressed != b.Compressed || a.Position != b.Position))
    return differ("source position");
  if (a.Compressed > static_cast<int64_t>(stream.size())) return differ("compressed size");

  if ((options & dfoDeflate64) == 0 && partSize == 0) {
    const TZlibOutcome z = ZlibInflate(stream, (options & dfoAdler32) != 0);
    char text[512];
    if (z.Ok != a.Error.empty() || (z.Ok && (z.Check != a.Check || z.Consumed != a.Compressed))) {
      std::snprintf(text, sizeof text,
                    "zlib differs: zlib %s check %08x consumed %lld; ours [%s] check %08x "
                    "compressed %lld",
                    z.Ok ? "ok" : "refuses", z.Check, static_cast<long long>(z.Consumed),
                    a.Error.c_str(), a.Check, static_cast<long long>(a.Compressed));
      return text;
    }
  }
  return "";
}

}  // namespace vantor::fuzz
