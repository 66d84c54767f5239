// vzsign: the vendor's side of signed updates (the format is described in
// src/update/u_signature.h and in the README).
//
//   vzsign keygen PRIVATE.pem PUBLIC.pem
//       Makes a P-256 key pair.  PRIVATE.pem is written readable by its owner only; existing
//       files are never overwritten.  PUBLIC.pem is what a build takes as VANTOR_UPDATE_KEY.
//   vzsign sign PRIVATE.pem DIR CHECKFILE
//       Gives every line of CHECKFILE whose patch DIR holds the patch's SHA-256 digest as its
//       fifth word, rewrites CHECKFILE and writes its signature beside it (CHECKFILE.sig).
//   vzsign verify PUBLIC.pem DIR CHECKFILE
//       Checks what a program built with PUBLIC.pem checks: the signature of CHECKFILE, and
//       the digest of every patch that a line names and DIR holds.
//
// Exit code 0 on success; 2 when sign left a line without a digest (its patch is not in DIR)
// or verify found a line without one; 1 on any error (nothing is written then).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/crypto/Crypto.h"
#include "platform/sys/AsciiText.h"
#include "platform/sys/FileUtil.h"
#include "update/u_signature.h"

namespace {

using namespace vantor;

int Usage() {
  std::fprintf(stderr,
               "usage: vzsign keygen PRIVATE.pem PUBLIC.pem\n"
               "       vzsign sign PRIVATE.pem DIR CHECKFILE\n"
               "       vzsign verify PUBLIC.pem DIR CHECKFILE\n");
  return 1;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "vzsign: %s\n", text.c_str());
  return 1;
}

bool ReadFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  contents = buffer.str();
  return !in.bad();
}

// Creates a new file (never over an existing one) with the given permissions.
bool WriteNewFile(const std::string& path, const std::string& contents, mode_t mode,
                  std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    error = path + ": " + std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// A check file split into lines that keep their ends (CR LF, LF or CR), so that rewriting it
// changes nothing but the lines that get a digest.
struct TLine {
  std::string Text;
  std::string End;
};
std::vector<TLine> SplitKeepingEnds(const std::string& contents) {
  std::vector<TLine> lines;
  for (const sys::TTextLine& line : sys::SplitLines(contents))
    lines.push_back({std::string(line.Text), std::string(line.End)});
  return lines;
}

bool PlainFileName(const std::string& name) {
  return !name.empty() && name.find_first_of("\\/:\"") == std::string::npos;
}

std::string InDir(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool ReadCheckFile(const std::string& path, std::string& contents, std::string& error) {
  if (!ReadFile(path, contents)) {
    error = path + ": cannot read";
    return false;
  }
  // The program stops reading at a NUL: what follows could never be signed meaningfully.
  if (contents.find('\0') != std::string::npos) {
    error = path + ": holds a NUL character";
    return false;
  }
  return true;
}

int KeyGen(const std::string& privatePath, const std::string& publicPath) {
  std::string privatePem, publicPem, error;
  if (!crypto::GenerateKeyPair(privatePem, publicPem, error)) return Fail(error);
  if (!WriteNewFile(privatePath, privatePem, 0600, error)) return Fail(error);
  if (!WriteNewFile(publicPath, publicPem, 0644, error)) {
    ::unlink(privatePath.c_str());
    return Fail(error);
  }
  return 0;
}

int Sign(const std::string& privatePath, const std::string& dir, const std::string& checkPath) {
  std::string privatePem, contents, error;
  if (!ReadFile(privatePath, privatePem)) return Fail(privatePath + ": cannot read");
  if (!ReadCheckFile(checkPath, contents, error)) return Fail(error);

  std::vector<TLine> lines = SplitKeepingEnds(contents);
  int unsignedLines = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string name = CheckLinePatchName(lines[i].Text);
    if (!PlainFileName(name)) continue;  // never a patch the program would fetch
    std::string patch;
    if (!ReadFile(InDir(dir, name), patch)) {
      std::fprintf(stderr, "vzsign: line %zu: %s is not in %s; the line gets no digest\n", i + 1,
                   name.c_str(), dir.c_str());
      ++unsignedLines;
      continue;
    }
    const auto digest =
        crypto::Sha256({reinterpret_cast<const uint8_t*>(patch.data()), patch.size()});
    std::string signedLine = AddDigestToCheckLine(lines[i].Text, digest, error);
    if (signedLine.empty()) return Fail("line " + std::to_string(i + 1) + ": " + error);
    lines[i].Text = std::move(signedLine);
  }

  std::string signedContents;
  for (const TLine& line : lines) signedContents += line.Text + line.End;
  crypto::TSignature signature;
  if (!crypto::SignMessage(privatePem, Bytes(signedContents), signature, error))
    return Fail(privatePath + ": " + error);
  try {
    sys::WriteFileReplacing(checkPath, Bytes(signedContents));
    sys::WriteFileReplacing(SignatureFileName(checkPath), Bytes(FormatSignatureFile(signature)));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return unsignedLines == 0 ? 0 : 2;
}

int Verify(const std::string& publicPath, const std::string& dir, const std::string& checkPath) {
  std::string publicPem, contents, signature, error;
  if (!ReadFile(publicPath, publicPem)) return Fail(publicPath + ": cannot read");
  if (!ReadCheckFile(checkPath, contents, error)) return Fail(error);
  const std::string signaturePath = SignatureFileName(checkPath);
  if (!ReadFile(signaturePath, signature)) return Fail(signaturePath + ": cannot read");
  switch (VerifyCheckFile(publicPem, contents, signature)) {
    case TCheckFileTrust::ctValid:
      break;
    case TCheckFileTrust::ctNotSignature:
      return Fail(signaturePath + ": not a signature file");
    case TCheckFileTrust::ctWrongSignature:
      return Fail(signaturePath + ": does not sign " + checkPath + " with this key");
    case TCheckFileTrust::ctUnusableKey:
      return Fail(publicPath + ": not a P-256 public key");
  }
  int status = 0;
  const std::vector<TLine> lines = SplitKeepingEnds(contents);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string name = CheckLinePatchName(lines[i].Text);
    if (!PlainFileName(name)) continue;
    const auto expected = ParseDigestWord(CheckLineDigestWord(lines[i].Text));
    if (!expected) {
      std::fprintf(stderr, "vzsign: line %zu: %s has no digest\n", i + 1, name.c_str());
      if (status == 0) status = 2;
      continue;
    }
    std::string patch;
    if (!ReadFile(InDir(dir, name), patch)) continue;  // published elsewhere (the dqv directory)
    if (crypto::Sha256({reinterpret_cast<const uint8_t*>(patch.data()), patch.size()}) !=
        *expected) {
      std::fprintf(stderr, "vzsign: line %zu: %s does not match its digest\n", i + 1, name.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "keygen") return KeyGen(args[1], args[2]);
  if (args.size() == 4 && args[0] == "sign") return Sign(args[1], args[2], args[3]);
  if (args.size() == 4 && args[0] == "verify") return Verify(args[1], args[2], args[3]);
  return Usage();
}
