// The inflater: turns a raw Deflate or Deflate64 stream into bytes written to a destination
// stream and returns the checksum of everything written.
#pragma once

#include <cstdint>
#include <string>

#include "unzip/VzStream.h"
#include "unzip/VzTypes.h"

namespace vantor {

// Option bits of TVzDeflateHelper::Options.  The four low bits (default 15) belong to the
// compressor's settings and are ignored when inflating.
constexpr uint32_t dfoDeflate64 = 0x10;       // Deflate64: 64 KB window, long lengths
constexpr uint32_t dfoAdler32 = 0x20;         // Adler-32 instead of CRC-32
constexpr uint32_t dfoTestOnly = 0x40000000;  // decode, count and checksum; write nothing

// Options passed in and results passed back by Inflate.
struct TVzDeflateHelper {
  uint32_t Options = 15;
  // The decryption header's last byte is compared with the top byte of this value.
  uint32_t CheckValue = 0xFFFFFFFF;
  // Non-empty: the source is encrypted with the traditional ZIP encryption.
  std::string Passphrase;
  // Compressed size, the base of the progress percentage; -1 takes the source's size.
  int64_t StreamSize = 0;
  // Above 0: stop quietly once the output reaches this many bytes.
  int64_t PartSize = 0;
  // Called after every refill of the input buffer with the percentage read so far.
  TVzProgressCallback OnProgress;
  // Results: bytes written (bytes produced in test-only mode) and bytes consumed from the
  // source (including the 12 bytes of an encryption header).
  int64_t NormalSize = 0;
  int64_t CompressedSize = 0;
};

// Inflates source (from its current position) into dest (from its current position).
// Returns the complemented CRC-32 of the output, or its Adler-32 with dfoAdler32; returns 0
// when the part size was reached or the progress callback asked to stop.  Corrupted data
// raises EVzInflateError, a wrong passphrase EVzInflatePasswordError; destination write
// errors pass through.  On return the source is positioned just behind the last byte the
// decoder consumed.
uint32_t Inflate(TVzStream* source, TVzStream* dest, TVzDeflateHelper& options);

}  // namespace vantor
