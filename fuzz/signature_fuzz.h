// Fuzz check: the signed-update reader.  The input's first line is taken as a signature
// file, the rest as a check file.  Properties: what parses formats back to the same
// signature or digest; a vendor's rewritten line keeps the words the decision reads and
// gains exactly the digest; and nothing the fuzzer makes verifies under the fixed key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "update/u_internet.h"
#include "update/u_signature.h"

namespace vantor::fuzz {

namespace detail_signature {

using namespace vantor;

// The public half of tests/data/update-test-key.pem.
constexpr char kKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAExCUybVh87bvkkjIFQAZzYwL2kq7E\n"
    "sgkZLcL2jMzwmktjL/RU/Bg0l6twQbwh/XSK1kCi7E4IVDmRLKHzZm5kUQ==\n"
    "-----END PUBLIC KEY-----\n";

inline std::string Date(const std::string&) {
  return "01.01.1990";
}

}  // namespace detail_signature
using namespace detail_signature;

inline std::string CheckSignatureInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t eol = input.find('\n');
  const std::string_view signatureFile =
      eol == std::string_view::npos ? input : input.substr(0, eol + 1);
  const std::string_view checkFile =
      eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);

  if (const auto signature = ParseSignatureFile(signatureFile)) {
    FUZZ_CHECK(ParseSignatureFile(FormatSignatureFile(*signature)) == signature);
    // Forging is not the fuzzer's business, but the verification runs on hostile numbers.
    FUZZ_CHECK(VerifyCheckFile(kKey, checkFile, signatureFile) != TCheckFileTrust::ctValid);
  }

  const crypto::TSha256Digest digest =
      crypto::Sha256({reinterpret_cast<const uint8_t*>(checkFile.data()), checkFile.size()});
  for (const std::string& line : SplitTextLines(checkFile)) {
    const std::string word = CheckLineDigestWord(line);
    if (const auto parsed = ParseDigestWord(word)) {
      std::string lower = word;
      for (char& c : lower)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      FUZZ_CHECK(FormatDigestWord(*parsed) == lower);
    }
    std::string error;
    const std::string signedLine = AddDigestToCheckLine(line, digest, error);
    FUZZ_CHECK(signedLine.empty() != error.empty());
    if (signedLine.empty()) continue;
    FUZZ_CHECK(signedLine.starts_with(line.substr(0, 11)));
    FUZZ_CHECK(CheckLinePatchName(signedLine) == CheckLinePatchName(line));
    FUZZ_CHECK(ParseDigestWord(CheckLineDigestWord(signedLine)) == digest);
    const TUpdateChoice before = ChooseDuePatch({line}, Date);
    const TUpdateChoice after = ChooseDuePatch({signedLine}, Date);
    FUZZ_CHECK(before.DuePatchCount == after.DuePatchCount);
    FUZZ_CHECK(before.PatchFileName == after.PatchFileName);
    FUZZ_CHECK(before.ReferenceFile == after.ReferenceFile);
    FUZZ_CHECK(before.DqvPatch == after.DqvPatch);
    // Signing twice gives the same line.
    FUZZ_CHECK(AddDigestToCheckLine(signedLine, digest, error) == signedLine);
  }
  return {};
}

}  // namespace vantor::fuzz
