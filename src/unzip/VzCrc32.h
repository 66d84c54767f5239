// CRC-32 (the ZIP and gzip polynomial 0xEDB88320) and Adler-32.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

// Continues a CRC-32 over data.  The register is passed and returned uncomplemented:
// start with 0xFFFFFFFF and complement the final value.
uint32_t VzCrc32Update(uint32_t crc, const uint8_t* data, size_t length);

// The same with the table method only (what VzCrc32Update uses on processors without a
// carry-less multiply), so that tests can compare the two ways.
uint32_t VzCrc32UpdatePortable(uint32_t crc, const uint8_t* data, size_t length);

// Continues an Adler-32 (start value 1).
uint32_t VzAdler32Update(uint32_t adler, const uint8_t* data, size_t length);

}  // namespace vantor
