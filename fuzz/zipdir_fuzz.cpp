// Fuzz target: the ZIP directory loader over a memory stream, then every member (up to 64)
// decoded into a discarding stream, with a password and a failure handler set so that the
// encrypted and CRC paths run too.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "unzip/VzUnzPrc.h"
#include "unzip/VzZipTyp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  {
    TVzMemoryStream probe(std::vector<uint8_t>(data, data + size));
    ProbeZip(probe);
    ProbeSelfExtracting(probe);
  }
  TVzZipArchive archive("fuzz.zip",
                        std::make_unique<TVzMemoryStream>(std::vector<uint8_t>(data, data + size)));
  VzInstallZipExtraction(archive);
  archive.Password = "fuzz";
  archive.PasswordRetries = 2;
  archive.OnNeedPassword = [](std::string& p) {
    p = "fuzz2";
    return true;
  };
  archive.OnItemFailure = [](const TVzArchiveItem&, TVzProcessType, TVzErrorClass, int) {};
  try {
    archive.LoadDirectory();
  } catch (const std::exception&) {
  }
  const int count = archive.Count() < 64 ? archive.Count() : 64;
  for (int i = 0; i < count; ++i) {
    archive.CurrentItem = i;
    TVzBitBucketStream out;
    try {
      archive.ExtractItemToStream(i, &out);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
