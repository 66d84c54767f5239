/*
 * Implements the signed-update format: hexadecimal coding of digests and signatures, the splitting
 * of a check-file line into words, the vendor-side insertion of a digest into a line, and the
 * client-side checks of check file and patch. Every word helper runs the line through
 * NormalizeCheckLine and ShortText first, so the words it returns match those the update decision
 * reads. The update key lives in one function-local static written by SetUpdateKey.
 * CheckFileSignatureValid and PatchDigestValid read that key and Konfig, and report each refusal
 * through UpdateMessage.
 */
#include "update/u_signature.h"

#include <vector>

#include "common/Messages.h"
#include "platform/sys/Files.h"
#include "update/u_globalonline.h"
#include "update/u_internet.h"

namespace vantor {

namespace {

constexpr char kCr[] = "\r";
constexpr char kHexDigits[] = "0123456789abcdef";
// One-based, as CheckLineWord takes it; the zero-based span vectors index it as words[4].
constexpr int kDigestWord = 5;

// -1 marks a character that is no hexadecimal digit; both letter cases are accepted.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <size_t N>
bool ParseHex(std::string_view text, std::array<uint8_t, N>& out) {
  // Exactly 2*N digits, so a prefix, blank or trailing text fails; a 32-byte digest needs 64
  // digits.
  if (text.size() != 2 * N) return false;
  for (size_t i = 0; i < N; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // High nibble first: "9f" gives 9 << 4 | 15 = 159.
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

template <size_t N>
std::string FormatHex(const std::array<uint8_t, N>& bytes) {
  std::string text;
  text.reserve(2 * N);
  for (uint8_t b : bytes) {
    // Always lower-case digits, whatever case the parsed text had.
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 15];
  }
  return text;
}

// A word of a normalised check-file line: where it starts and how long it is.
struct TWordSpan {
  size_t Start = 0;
  size_t Length = 0;
};

// The words of a line as the update decision takes them: the line normalised and cut to its
// first 255 characters, ";" the only delimiter, runs of it one separator.
std::vector<TWordSpan> CheckLineWords(std::string_view line, std::string& normalized) {
  // The spans returned point into normalized, not into line; a caller applying them to the raw
  // line must first make sure both have the same length.
  normalized = ShortText(NormalizeCheckLine(line));
  std::vector<TWordSpan> words;
  size_t pos = 0;
  while (pos < normalized.size()) {
    while (pos < normalized.size() && normalized[pos] == ';') ++pos;
    if (pos == normalized.size()) break;
    // find yields npos when no ";" follows; min clamps it to the end of the text.
    const size_t end = std::min(normalized.find(';', pos), normalized.size());
    words.push_back({pos, end - pos});
    pos = end;
  }
  return words;
}

std::string CheckLineWord(std::string_view line, int n) {
  std::string normalized;
  const std::vector<TWordSpan> words = CheckLineWords(line, normalized);
  // n counts from 1; asking for a word past the last one gives an empty string.
  if (static_cast<size_t>(n) > words.size()) return {};
  return normalized.substr(words[n - 1].Start, words[n - 1].Length);
}

// A function-local static exists from its first use, whatever order other files initialise in.
std::string& UpdateKeyStorage() {
  static std::string key;
  return key;
}

}  // namespace

std::string SignatureFileName(std::string_view checkFileName) {
  return std::string(checkFileName) + std::string(kSignatureSuffix);
}

std::string FormatDigestWord(const crypto::TSha256Digest& digest) {
  return std::string(kDigestWordPrefix) + FormatHex(digest);
}

std::optional<crypto::TSha256Digest> ParseDigestWord(std::string_view word) {
  // The prefix must match in lower case; only the digits may be of either case.
  if (!word.starts_with(kDigestWordPrefix)) return std::nullopt;
  crypto::TSha256Digest digest;
  if (!ParseHex(word.substr(kDigestWordPrefix.size()), digest)) return std::nullopt;
  return digest;
}

std::string FormatSignatureFile(const crypto::TSignature& signature) {
  return std::string(kSignatureAlgorithm) + " " + FormatHex(signature) + "\n";
}

std::optional<crypto::TSignature> ParseSignatureFile(std::string_view text) {
  // Only one line end is removed; a second one stays and makes ParseHex fail.
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n') || text.ends_with('\r')) {
    text.remove_suffix(1);
  }
  if (!text.starts_with(kSignatureAlgorithm)) return std::nullopt;
  text.remove_prefix(kSignatureAlgorithm.size());
  // Exactly one blank; a second blank makes the digit count wrong.
  if (!text.starts_with(' ')) return std::nullopt;
  text.remove_prefix(1);
  crypto::TSignature signature;
  if (!ParseHex(text, signature)) return std::nullopt;
  return signature;
}

std::string CheckLinePatchName(std::string_view line) {
  return CheckLineWord(line, 2);
}

std::string CheckLineDigestWord(std::string_view line) {
  return CheckLineWord(line, kDigestWord);
}

std::string AddDigestToCheckLine(std::string_view line, const crypto::TSha256Digest& digest,
                                 std::string& error) {
  std::string normalized;
  const std::vector<TWordSpan> words = CheckLineWords(line, normalized);
  // With fewer than two words there is no word 2, the patch name.
  if (words.size() < 2) {
    error = "the line names no patch";
    return {};
  }
  std::string out(line);
  // The digest must be word 5, so six or more words, or a fifth word that is no digest, is
  // refused.
  if (words.size() > kDigestWord ||
      (words.size() == kDigestWord &&
       !ParseDigestWord(normalized.substr(words[4].Start, words[4].Length)))) {
    error = "the line has words after the option";
    return {};
  }
  if (words.size() == kDigestWord) {
    // Signing again: the new digest takes the old one's place.
    if (normalized.size() != line.size() || words[4].Start + words[4].Length != normalized.size()) {
      error = "the line has text after its digest";
      return {};
    }
    // Erases from the digest's start to the end, keeping the separator before it.
    out.erase(words[4].Start);
  } else {
    // Fills in words 3 and 4 so the digest lands at word 5: "15.01.2008 p.exe" becomes "15.01.2008
    // p.exe param.exe - sha256:…".
    if (words.size() < 3) out += " param.exe";
    if (words.size() < 4) out += " " + std::string(kNoOptionWord);
    out += " ";
  }
  out += FormatDigestWord(digest);
  // The decision reads words from the first 255 characters only; the digest must be among them.
  std::string check;
  // Splits the result once more, exactly as the decision will.
  const std::vector<TWordSpan> signedWords = CheckLineWords(out, check);
  // A check text shorter than out means ShortText cut the line.
  if (check.size() != out.size() || signedWords.size() != kDigestWord) {
    error = "the line would be longer than 255 characters";
    return {};
  }
  // A line of up to 11 characters keeps its 11th character; a longer one loses it to the
  // separator (which may fall into the digest of a line that was short).  Whatever the line
  // said before, it must still say, and the digest must read whole.
  if (ParseDigestWord(check.substr(signedWords[4].Start, signedWords[4].Length)) != digest) {
    error = "the line is too short for the layout of a check-file line";
    return {};
  }
  // Only as many words as the original line had are compared; the filled-in ones are new.
  for (size_t i = 0; i < words.size() && i < 4; ++i) {
    if (normalized.compare(words[i].Start, words[i].Length, check, signedWords[i].Start,
                           signedWords[i].Length) != 0) {
      error = "the line's words would change";
      return {};
    }
  }
  return out;
}

TCheckFileTrust VerifyCheckFile(std::string_view publicKeyPem, std::string_view checkFile,
                                std::string_view signatureFile) {
  const std::optional<crypto::TSignature> signature = ParseSignatureFile(signatureFile);
  // A malformed signature file is reported apart from a signature that does not match.
  if (!signature) return TCheckFileTrust::ctNotSignature;
  // The signature covers the check file's exact bytes, line ends included.
  const auto* bytes = reinterpret_cast<const uint8_t*>(checkFile.data());
  switch (crypto::VerifySignature(publicKeyPem, {bytes, checkFile.size()}, *signature)) {
    case crypto::TVerifyResult::vrValid:
      return TCheckFileTrust::ctValid;
    case crypto::TVerifyResult::vrInvalid:
      return TCheckFileTrust::ctWrongSignature;
    case crypto::TVerifyResult::vrUnusableKey:
      // An unusable key leaves the switch and reaches the final return.
      break;
  }
  return TCheckFileTrust::ctUnusableKey;
}

void SetUpdateKey(std::string publicKeyPem) {
  UpdateKeyStorage() = std::move(publicKeyPem);
}

const std::string& UpdateKey() {
  return UpdateKeyStorage();
}

bool CheckFileSignatureValid(const std::string& checkPath, std::string_view contents) {
  const std::string signaturePath = SignatureFileName(checkPath);
  std::string signature;
  // A missing and an unreadable signature file give the same report.
  if (!FileExists(signaturePath) || !sys::ReadFile(signaturePath, signature)) {
    UpdateMessage("Keine Signatur >" + signaturePath + "< zur Prüfdatei gefunden." + kCr +
                  "Update wird abgebrochen.");
    return false;
  }
  // Any result other than ctValid refuses the check file, an unusable key included.
  if (VerifyCheckFile(UpdateKey(), contents, signature) != TCheckFileTrust::ctValid) {
    UpdateMessage("Die Prüfdatei >" + checkPath + "< ist nicht vom Hersteller signiert." + kCr +
                  "Update wird abgebrochen.");
    return false;
  }
  return true;
}

bool PatchDigestValid(const std::string& path) {
  // A PatchDigest that does not parse as a digest word fails with the same report as a mismatch.
  const std::optional<crypto::TSha256Digest> expected = ParseDigestWord(Konfig.PatchDigest);
  std::string contents;
  // The whole patch is read into memory and hashed in one call.
  if (!expected || !sys::ReadFile(path, contents) ||
      crypto::Sha256({reinterpret_cast<const uint8_t*>(contents.data()), contents.size()}) !=
          *expected) {
    UpdateMessage("Die Patchdatei " + path + " ist nicht die vom Hersteller freigegebene." + kCr +
                  "Patch kann nicht ausgeführt werden.");
    return false;
  }
  return true;
}

}  // namespace vantor
