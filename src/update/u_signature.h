// Signed updates: what a vendor adds to the files of an edition's update directory so that a
// program built with an update key runs only patches the vendor published.
//
// The check file keeps its layout.  Each line whose patch the vendor signed carries a fifth
// word, the SHA-256 digest of the patch:
//
//   15.01.2008 patch0801.exe param.exe - sha256:9f86d081884c7d659a2feaa0c55ad015...
//
// Words 3 and 4 are written out ("param.exe" and "-" when the line had none, which read the
// same as missing words), so that the digest is always word 5; a client without a key stops
// reading at word 4 and never sees it.  Beside the check file lies its detached signature,
// named after it with ".sig" appended (updatex.txt.sig), one line of text:
//
//   ecdsa-p256-sha256 <128 hexadecimal digits: r || s>
//
// an ECDSA P-256 signature over SHA-256 of the check file's exact bytes.  A client without
// a key never asks for that file.  So one update directory serves both kinds of client.
//
// With a key built in, a run refuses a check file without a valid signature, a chosen line
// without a digest, and a patch whose digest differs, before the support program starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/Crypto.h"

namespace vantor {

inline constexpr std::string_view kDigestWordPrefix = "sha256:";
inline constexpr std::string_view kSignatureAlgorithm = "ecdsa-p256-sha256";
inline constexpr std::string_view kSignatureSuffix = ".sig";
inline constexpr std::string_view kNoOptionWord = "-";

// The name of the signature file of a check file.
std::string SignatureFileName(std::string_view checkFileName);

// "sha256:" and 64 lower-case hexadecimal digits.
std::string FormatDigestWord(const crypto::TSha256Digest& digest);
// A digest word as FormatDigestWord writes it (hexadecimal digits of either case); nothing
// else, no blanks around it.
std::optional<crypto::TSha256Digest> ParseDigestWord(std::string_view word);

// The signature file's text: the algorithm, a blank, 128 lower-case hexadecimal digits, a
// line end.
std::string FormatSignatureFile(const crypto::TSignature& signature);
// The signature of a signature file: exactly the line FormatSignatureFile writes (digits of
// either case), optionally ended by CR LF, LF or CR.  Anything else is not a signature file.
std::optional<crypto::TSignature> ParseSignatureFile(std::string_view text);

// Word 2 of a check-file line as the update decision reads it (empty when there is none).
std::string CheckLinePatchName(std::string_view line);
// Word 5 of a check-file line as the update decision reads it (empty when there is none).
std::string CheckLineDigestWord(std::string_view line);

// The vendor's side: the line with the digest of its patch as word 5.  Missing words 3 and 4
// are written as "param.exe" and "-"; a digest word already standing as the last word 5 is
// replaced.  The line's other characters stay as they were.  Empty with a reason in error
// when the line names no patch, has other words from word 5 on, or would grow past the 255
// characters of which the decision reads words.
std::string AddDigestToCheckLine(std::string_view line, const crypto::TSha256Digest& digest,
                                 std::string& error);

enum class TCheckFileTrust {
  ctValid,           // signed by the key
  ctNotSignature,    // the signature file is not one
  ctWrongSignature,  // a signature, but not of these bytes by this key
  ctUnusableKey      // the built-in key cannot be used
};
TCheckFileTrust VerifyCheckFile(std::string_view publicKeyPem, std::string_view checkFile,
                                std::string_view signatureFile);

// The update key the program was built with (PEM), empty when it has none.  Set once by the
// program's entry before any run; tests set their own.
void SetUpdateKey(std::string publicKeyPem);
const std::string& UpdateKey();
inline bool UpdatesSigned() {
  return !UpdateKey().empty();
}

// With a key: the signature file of the check file in Konfig.CommDir must exist and sign the
// check file's bytes (contents).  False with the report sent through UpdateMessage.
bool CheckFileSignatureValid(const std::string& checkPath, std::string_view contents);

// With a key: the patch at path must have the digest of Konfig.PatchDigest.  False with the
// report sent through UpdateMessage.
bool PatchDigestValid(const std::string& path);

}  // namespace vantor
