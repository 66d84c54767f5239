// A minimal walker over the local headers of a ZIP file, for decoder tests: it lists each
// member's header fields and where its data starts, reading the fields one by one in
// little-endian order.  It stops at the first record that is not a local header (the
// central directory) and needs sizes in the local header (no data descriptors).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::test {

struct ZipLocalEntry {
  std::string Name;
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t Time = 0;
  uint16_t Date = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint64_t DataOffset = 0;  // first byte after the local header (the encryption header, if any)
};

// Throws std::runtime_error for a header that runs past the end of the data.
std::vector<ZipLocalEntry> ReadLocalHeaders(const std::vector<uint8_t>& zip);

// The whole file; throws std::runtime_error when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace vantor::test
