// Fuzz target: the tar probe, the member list and the extraction of every member (up to 64).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "unzip/VzTarTyp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  VzProbeTarBytes(data, size);
  TVzTarArchive archive("fuzz.tar",
                        std::make_unique<TVzMemoryStream>(std::vector<uint8_t>(data, data + size)));
  try {
    archive.LoadDirectory();
  } catch (const std::exception&) {
  }
  const int count = archive.Count() < 64 ? archive.Count() : 64;
  for (int i = 0; i < count; ++i) {
    TVzBitBucketStream out;
    try {
      archive.ExtractItemToStream(i, &out);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
