// Decoders of the old PKZIP compression methods: 1 (shrunk), 2 to 5 (reduced with factor
// 1 to 4) and 6 (imploded).
#pragma once

#include <cstdint>
#include <functional>

#include "unzip/VzExcept.h"
#include "unzip/VzStream.h"
#include "unzip/VzTypes.h"
#include "unzip/VzZDecoder.h"

namespace vantor {

// Compressed data of an old method that no encoder could have written (a code the table
// does not hold, a tree that overflows its code space ...).  The text names the method and
// the reason; there is no message number for it.
class EVzLegacyDataError : public EVzException {
 public:
  using EVzException::EVzException;
};

// What the decoder needs to know about one member.
struct TVzLegacyMember {
  int64_t CompressedSize = 0;  // bytes of member data, including a 12-byte encryption header
  int64_t UncompressedSize = 0;
  int Method = 0;             // 1 to 6; anything else fails with code 2
  int DictionarySize = 4096;  // imploded: 8192 when general purpose bit 1 is set
  int TreeCount = 2;          // imploded: 3 when general purpose bit 2 is set
  TVzProgressCallback OnProgress;
  // Spanned sets: called when the archive stream ends while compressed bytes remain;
  // returns the stream to continue reading from (positioned at the next segment's data),
  // or throws EVzUserAbort.  Empty for ordinary archives.
  std::function<TVzStream*()> OpenNextSegment;
};

// Decodes one member from archive (positioned at the member's data, i.e. at the encryption
// header when decoder is given) into output and returns the complemented CRC-32 of what was
// written.  decoder is null for an unencrypted member; otherwise DecodeLegacyMember verifies
// the header through it (asking for passwords as the decoder was told) and decrypts.
// Errors: EVzZipInvalidMethod (2), EVzZipInvalidPassword (4), EVzZipInvalidFactor (6),
// EVzUserAbort (9), EVzReadError (29), EVzLegacyDataError for invalid data.  Decoding stops
// at the uncompressed size; data shorter than announced ends it without an error of its
// own (the caller's CRC check decides).  On an error, what was decoded so far has been
// written to output.
uint32_t DecodeLegacyMember(TVzStream* archive, TVzStream* output, const TVzLegacyMember& member,
                            TVzZDecoder* decoder);

}  // namespace vantor
