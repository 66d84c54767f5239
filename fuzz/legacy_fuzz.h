// The input layout of the legacy-decoder fuzz target, shared with the unit test that
// replays the kept crashers (fuzz/regress/legacy/).
//
//   byte 0     method (low 3 bits: 0 and 7 must be refused, 1 to 6 are decoded)
//   byte 1     flags: bit 0 encrypted (password "fuzz", one retry answered with "fuzz2"),
//              bit 1 8 KB window, bit 2 literal tree, bit 3 the archive stream is 7 bytes
//              shorter than the compressed size, bit 4 the data is split into two segments
//   bytes 2-4  uncompressed size, little-endian, at most 256 KB (enough to move the window)
//   rest       the member data
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "unzip/VzLegacy.h"

namespace vantor::fuzz {

// Returns the text of the error the decoder raised, empty when it decoded without one.
inline std::string RunLegacyInput(const uint8_t* data, size_t size) {
  if (size < 5) return "input too short";
  const uint8_t flags = data[1];
  TVzLegacyMember member;
  member.Method = data[0] & 7;
  member.DictionarySize = (flags & 2) != 0 ? 8192 : 4096;
  member.TreeCount = (flags & 4) != 0 ? 3 : 2;
  member.UncompressedSize = (data[2] | data[3] << 8 | data[4] << 16) & 0x3FFFF;
  member.CompressedSize = static_cast<int64_t>(size - 5);

  std::vector<uint8_t> bytes(data + 5, data + size);
  if ((flags & 8) != 0) bytes.resize(bytes.size() > 7 ? bytes.size() - 7 : 0);
  std::vector<uint8_t> second;
  if ((flags & 16) != 0) {
    const size_t half = bytes.size() / 2;
    second.assign(bytes.begin() + static_cast<std::ptrdiff_t>(half), bytes.end());
    bytes.resize(half);
  }
  TVzMemoryStream first(std::move(bytes));
  TVzMemoryStream next(std::move(second));
  bool opened = false;
  if ((flags & 16) != 0)
    member.OpenNextSegment = [&]() -> TVzStream* {
      if (opened) throw EVzUserAbort();
      opened = true;
      return &next;
    };

  std::unique_ptr<TVzZDecoder> decoder;
  if ((flags & 1) != 0)
    decoder = std::make_unique<TVzZDecoder>("fuzz", true, 0, &first, 2, [](std::string& answer) {
      answer = "fuzz2";
      return true;
    });

  TVzMemoryStream output;
  std::string outcome;
  try {
    DecodeLegacyMember(&first, &output, member, decoder.get());
  } catch (const EVzException& e) {
    // Refused data, wrong passwords and short archives are expected outcomes.
    outcome = e.what();
  }
  // Whatever the data, the output never grows past the announced size.
  if (output.Size() > member.UncompressedSize) std::abort();
  return outcome;
}

}  // namespace vantor::fuzz
