// Fuzz target of the inflater.
//
//   byte 0   mode: bit 0 Deflate64; bits 1-3 the read size of the second pass (1 to 8
//            bytes per read); bit 4 test-only second pass; bit 5 Adler-32; bit 6 part size
//            (taken from the next two bytes)
//   rest     the raw stream
//
// Every input is inflated twice: once from a stream that delivers all it has, once from a
// stream that delivers a few bytes per read.  The second pass runs mostly in the careful
// path near the end of the input buffer, the first mostly in the fast loop, so any
// difference between them (checksum, sizes, source position, error text) is a fault.  Errors
// other than corrupted data are faults as well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "unzip/VzDfDec.h"
#include "unzip/VzExcept.h"
#include "unzip/VzStream.h"

namespace {

using namespace vantor;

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

struct TOutcome {
  std::string Error;
  uint32_t Check = 0;
  int64_t Normal = 0;
  int64_t Compressed = 0;
  int64_t Position = 0;
};

TOutcome Run(TVzStream& source, uint32_t options, int64_t partSize) {
  TOutcome o;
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

[[noreturn]] void Differ(const char* what, const TOutcome& a, const TOutcome& b) {
  std::fprintf(stderr,
               "passes differ in %s:\n  [%s] check %08x normal %lld compressed %lld\n"
               "  [%s] check %08x normal %lld compressed %lld\n",
               what, a.Error.c_str(), a.Check, static_cast<long long>(a.Normal),
               static_cast<long long>(a.Compressed), b.Error.c_str(), b.Check,
               static_cast<long long>(b.Normal), static_cast<long long>(b.Compressed));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  size_t skip = 1;
  int64_t partSize = 0;
  if ((mode & 0x40) != 0) {
    if (size < 3) return 0;
    partSize = 1 + (data[1] | data[2] << 8) * 4;
    skip = 3;
  }
  const std::vector<uint8_t> stream(data + skip, data + size);
  uint32_t options = 15;
  if ((mode & 1) != 0) options |= dfoDeflate64;
  if ((mode & 0x20) != 0) options |= dfoAdler32;

  TVzMemoryStream whole(stream);
  const TOutcome a = Run(whole, options, partSize);
  TChunkedStream chunked(stream, 1 + ((mode >> 1) & 7));
  const bool testOnly = (mode & 0x10) != 0;
  const TOutcome b = Run(chunked, options | (testOnly ? dfoTestOnly : 0), partSize);

  if (a.Error != b.Error) Differ("error", a, b);
  if (a.Check != b.Check) Differ("checksum", a, b);
  if (a.Normal != b.Normal) Differ("normal size", a, b);
  if (a.Error.empty() && (a.Compressed != b.Compressed || a.Position != b.Position))
    Differ("source position", a, b);
  if (a.Compressed > static_cast<int64_t>(stream.size())) Differ("compressed size", a, b);
  return 0;
}
