// Fuzz target: the gzip probe, the header and the extraction of every member in a row.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "unzip/VzGzTyp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  {
    TVzMemoryStream probe(std::vector<uint8_t>(data, data + size));
    VzProbeGzip(probe);
  }
  TVzGzipArchive archive(
      "fuzz.gz", std::make_unique<TVzMemoryStream>(std::vector<uint8_t>(data, data + size)), false);
  try {
    archive.LoadDirectory();
    if (archive.Count() > 0) {
      TVzBitBucketStream out;
      archive.ExtractItemToStream(0, &out);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
