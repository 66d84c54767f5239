// Signed updates: the digest word and the signature file as tables, the vendor's rewriting
// of check-file lines, and DecideUpdate with a key over real files, including every way a
// check file, its signature or a patch can be wrong.
#include "update/u_signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "../../../fuzz/signature_fuzz.h"
#include "support/TestSigner.h"
#include "support/UpdateTestKit.h"
#include "update/u_globalonline.h"
#include "update/u_internet.h"

namespace vantor {
namespace {

using testkit::SetFileDay;
using testkit::WriteFile;

// Sixty-four hexadecimal digits, the length a SHA-256 digest word needs; the refused cases below
// drop, add or replace a single digit of it.
const std::string kHex64 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Hashes the text's bytes as they are, so the digest of kPatch matches what Publish writes into
// the patch file.
crypto::TSha256Digest DigestOf(std::string_view text) {
  return crypto::Sha256({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// ParseDigestWord takes only the lowercase prefix sha256: followed directly by exactly 64 hex
// digits in either case, and FormatDigestWord writes them lowercase, so formatting a parsed word
// gives it back unchanged.
TEST(DigestWord, OnlyTheExactForm) {
  const auto digest = ParseDigestWord("sha256:" + kHex64);
  ASSERT_TRUE(digest);
  EXPECT_EQ(FormatDigestWord(*digest), "sha256:" + kHex64);
  std::string upper = kHex64;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(ParseDigestWord("sha256:" + upper), digest);
  // Refused: empty, the prefix alone, 63 or 65 digits, the prefix in capitals or naming another
  // hash, no prefix, a non-hex last digit, and a blank before or after the prefix.
  for (const std::string& word :
       {std::string(), std::string("sha256:"), "sha256:" + kHex64.substr(1),
        "sha256:" + kHex64 + "0", "SHA256:" + kHex64, "sha1:" + kHex64, kHex64,
        "sha256:" + kHex64.substr(0, 63) + "g", " sha256:" + kHex64, "sha256: " + kHex64}) {
    EXPECT_FALSE(ParseDigestWord(word)) << word;
  }
}

// A signature file is the name ecdsa-p256-sha256, one blank and the signature in hex, on a single
// line ending in LF, CRLF, CR or nothing; any extra blank, second line, wrong length, tab or other
// name is refused.
TEST(SignatureFile, OnlyTheExactLine) {
  crypto::TSignature sig;
  // Multiplying by 37 and keeping the low byte gives varied values, e.g. i = 7 yields 259, stored
  // as 3.
  for (size_t i = 0; i < sig.size(); ++i) sig[i] = static_cast<uint8_t>(i * 37);
  const std::string text = FormatSignatureFile(sig);
  EXPECT_EQ(text.substr(0, 18), "ecdsa-p256-sha256 ");
  // 18 for the name and blank, 128 for two hex digits per byte of the 64-byte signature, and 1 for
  // the newline.
  EXPECT_EQ(text.size(), 18 + 128 + 1u);
  EXPECT_EQ(ParseSignatureFile(text), sig);
  const std::string line = text.substr(0, text.size() - 1);
  EXPECT_EQ(ParseSignatureFile(line), sig);
  EXPECT_EQ(ParseSignatureFile(line + "\r\n"), sig);
  EXPECT_EQ(ParseSignatureFile(line + "\r"), sig);
  for (const std::string& bad :
       {std::string(), line + "\n\n", line + " ", " " + line, line.substr(0, line.size() - 1),
        line + "0", "ecdsa-p384-sha384" + line.substr(17), "ecdsa-p256-sha256  " + line.substr(18),
        "ecdsa-p256-sha256\t" + line.substr(18), line + "\n" + line}) {
    EXPECT_FALSE(ParseSignatureFile(bad)) << bad;
  }
}

// The digest becomes word five: missing words three and four are filled with param.exe and -, an
// older digest word is replaced, and the line's own separators and trailing blanks are kept. A
// line is refused, with the error text set, when word five is something else, words follow a
// digest, no patch is named, or the digest could not be placed without changing how the first 255
// characters split into words.
TEST(AddDigestToCheckLine, WordFiveWithoutChangingWhatTheLineSays) {
  const auto d = DigestOf("patch");
  const std::string w = FormatDigestWord(d);
  const struct {
    std::string line, expected;  // expected empty: refused
  } cases[] = {
      {"15.01.2008 patch0801.exe", "15.01.2008 patch0801.exe param.exe - " + w},
      {"15.01.2008\tpatch0801.exe tool.exe", "15.01.2008\tpatch0801.exe tool.exe - " + w},
      {"15.01.2008 p.exe tool.exe /dqv", "15.01.2008 p.exe tool.exe /dqv " + w},
      {"15.01.2008 p.exe;tool.exe;/dqv  ", "15.01.2008 p.exe;tool.exe;/dqv   " + w},
      // Signing again replaces the old digest.
      {"15.01.2008 p.exe tool.exe /dqv " + FormatDigestWord(DigestOf("old")),
       "15.01.2008 p.exe tool.exe /dqv " + w},
      {"15.01.2008 p.exe a b c", ""},            // a fifth word of its own
      {"15.01.2008 p.exe a b " + w + " x", ""},  // words after a digest
      {"15.01.2008", ""},                        // no patch
      {"", ""},
      // 11 characters keep character 11; with the digest it would become a separator.
      {"1.1.2008 ab", ""},
      // Found by fuzzing: a short line whose 11th character would fall into the digest.
      {"6 4;595", ""},
      // The words are read from the first 255 characters only.
      {"15.01.2008 " + std::string(180, 'p'), ""},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::string out = AddDigestToCheckLine(c.line, d, error);
    EXPECT_EQ(out, c.expected) << c.line;
    EXPECT_EQ(error.empty(), !c.expected.empty()) << c.line << ": " << error;
    if (out.empty()) continue;
    // The decision reads the same patch and finds the digest as word 5.
    EXPECT_EQ(CheckLinePatchName(out), CheckLinePatchName(c.line));
    EXPECT_EQ(ParseDigestWord(CheckLineDigestWord(out)), d);
    EXPECT_EQ(AddDigestToCheckLine(out, d, error), out);  // signing again changes nothing
    // Both decisions see the same date for every file, so any difference in the chosen patch,
    // reference file or DqvPatch could only come from the added digest.
    const auto before = ChooseDuePatch({c.line}, [](const std::string&) { return "01.01.2008"; });
    const auto after = ChooseDuePatch({out}, [](const std::string&) { return "01.01.2008"; });
    EXPECT_EQ(after.PatchFileName, before.PatchFileName);
    EXPECT_EQ(after.ReferenceFile, before.ReferenceFile);
    EXPECT_EQ(after.DqvPatch, before.DqvPatch);
    EXPECT_EQ(after.DigestWord, w);
  }
}

// Replays every input kept under fuzz/regress/signature through the fuzz target's property check,
// which must return an empty string; the trace names the input that fails.
TEST(SignatureFuzzRegress, KeptInputsKeepEveryProperty) {
  const auto dir = std::filesystem::path(VANTOR_TEST_DATA).parent_path().parent_path() / "fuzz" /
                   "regress" / "signature";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string input = testkit::ReadFile(entry.path().string());
    EXPECT_EQ(
        fuzz::CheckSignatureInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()),
        "");
    ++count;
  }
  EXPECT_GE(count, 1);
}

// DecideUpdate with an update key over a real communication and program directory.
class SignedDecideTest : public ::testing::Test {
 public:
  // Both key pairs are made once for the suite; the second one signs check files that the
  // installed public key must reject.
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(testkit::MakeTestKeyPair(privateKey_, publicKey_, error)) << error;
    ASSERT_TRUE(testkit::MakeTestKeyPair(otherPrivateKey_, otherPublicKey_, error)) << error;
  }
  // param.exe dated 10.01.2008 is older than both check lines, 15.01.2008 and 01.03.2008, so both
  // patches count as due; the public key set here turns on the signature checks, and TearDown
  // clears it for other tests.
  void SetUp() override {
    Konfig = TKonfig{};
    Konfig.ShowMessages = true;
    Konfig.Edition = "jw";
    Konfig.CheckFileName = "updates.txt";
    Konfig.CommDir = dir_.MakeDir("data/patch");
    Konfig.ProgramDir = dir_.MakeDir("prog");
    Konfig.StartDir = Konfig.ProgramDir;
    WriteFile(Konfig.ProgramDir + "param.exe", "installed");
    SetFileDay(Konfig.ProgramDir + "param.exe", 10, 1, 2008);
    SetUpdateKey(publicKey_);
  }
  void TearDown() override { SetUpdateKey(""); }

  std::string CheckPath() const { return Konfig.CommDir + Konfig.CheckFileName; }
  std::string PatchPath() const { return Konfig.CommDir + "patch0801.exe"; }

  // A check file naming patch0801.exe (and patch0802.exe without digest when asked), signed.
  void Publish(bool digestForChosen = true, const std::string& key = privateKey_) {
    // Writes the patch, then a check file whose patch0802.exe line never has a digest, signs its
    // exact bytes including the CRLF line ends with the given key and stores the signature beside
    // it, so any later byte change in the check file breaks the signature.
    WriteFile(PatchPath(), kPatch);
    std::string line = "15.01.2008 patch0801.exe";
    if (digestForChosen) {
      std::string error;
      line = AddDigestToCheckLine(line, DigestOf(kPatch), error);
    }
    const std::string contents = "01.03.2008 patch0802.exe\r\n" + line + "\r\n";
    WriteFile(CheckPath(), contents);
    crypto::TSignature sig;
    std::string error;
    ASSERT_TRUE(testkit::SignForTest(
        key, {reinterpret_cast<const uint8_t*>(contents.data()), contents.size()}, sig, error))
        << error;
    WriteFile(SignatureFileName(CheckPath()), FormatSignatureFile(sig));
  }
  static void FlipByte(const std::string& path, size_t at) {
    std::string contents = testkit::ReadFile(path);
    // XOR with 1 alters one bit, so the byte differs while the file length stays the same.
    contents[at] ^= 0x01;
    WriteFile(path, contents);
  }

  static inline const std::string kPatch = "the vendor's patch";
  static inline std::string privateKey_, publicKey_, otherPrivateKey_, otherPublicKey_;
  testkit::TScratchDir dir_;
  testkit::TFrontRecorder front_;
};

// patch0801.exe is chosen although listed second, and its digest matches the patch Publish wrote.
TEST_F(SignedDecideTest, SignedFilesPassInBothVariants) {
  Publish();
  ASSERT_TRUE(DecideUpdate(TDecideVariant::dvNetwork));
  EXPECT_EQ(Konfig.CheckFileUrl, PatchPath());
  EXPECT_EQ(Konfig.DuePatchCount, 2);
  EXPECT_TRUE(PatchDigestValid(PatchPath()));
  ASSERT_TRUE(DecideUpdate(TDecideVariant::dvInternet));
  EXPECT_FALSE(FileExists(PatchPath()));  // the old copy goes before the fetch
  EXPECT_TRUE(front_->Messages.empty());
}

// Each case publishes a correctly signed set, damages one file and expects the network decision to
// refuse with exactly one message ending in the case's text: a changed check file or signature, or
// a foreign key, refuses the check file; a missing signature file has its own text; a missing
// digest or changed patch is refused after the signature passed.
TEST_F(SignedDecideTest, EveryFailureStopsWithItsMessage) {
  const std::string refusedCheck = "< ist nicht vom Hersteller signiert.\rUpdate wird abgebrochen.";
  struct Case {
    const char* name;
    std::function<void(SignedDecideTest&)> damage;
    std::string message;  // the message ends with this
  } cases[] = {
      {"check file byte flipped", [](SignedDecideTest& t) { FlipByte(t.CheckPath(), 12); },
       refusedCheck},
      {"digest in the check file flipped",
       [](SignedDecideTest& t) {
         // The check file ends with the digest word and CRLF, so size - 4 is the digest's
         // second-to-last hex digit, inside the signed content.
         FlipByte(t.CheckPath(), testkit::ReadFile(t.CheckPath()).size() - 4);
       },
       refusedCheck},
      {"signature byte flipped",
       [](SignedDecideTest& t) { FlipByte(SignatureFileName(t.CheckPath()), 40); }, refusedCheck},
      {"signature file mangled",
       [](SignedDecideTest& t) { WriteFile(SignatureFileName(t.CheckPath()), "signed!"); },
       refusedCheck},
      {"signed with another key", [](SignedDecideTest& t) { t.Publish(true, otherPrivateKey_); },
       refusedCheck},
      {"signature missing",
       [](SignedDecideTest& t) { std::remove(SignatureFileName(t.CheckPath()).c_str()); },
       "< zur Prüfdatei gefunden.\rUpdate wird abgebrochen."},
      {"chosen patch not named", [](SignedDecideTest& t) { t.Publish(false); },
       "Die Prüfdatei nennt keine Prüfsumme der Patchdatei patch0801.exe.\r"
       "Update wird abgebrochen."},
      {"patch byte flipped", [](SignedDecideTest& t) { FlipByte(t.PatchPath(), 3); },
       " ist nicht die vom Hersteller freigegebene.\rPatch kann nicht ausgeführt werden."},
      {"patch grown", [](SignedDecideTest& t) { WriteFile(t.PatchPath(), kPatch + "!"); },
       " ist nicht die vom Hersteller freigegebene.\rPatch kann nicht ausgeführt werden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Publish();
    c.damage(*this);
    const std::string checkBefore = testkit::ReadFile(CheckPath());
    front_->Messages.clear();
    EXPECT_FALSE(DecideUpdate(TDecideVariant::dvNetwork));
    ASSERT_EQ(front_->Texts().size(), 1u);
    const std::string text = front_->Texts()[0];
    EXPECT_TRUE(text.ends_with(c.message)) << text;
    // The network run leaves the shared directory as it found it.
    EXPECT_EQ(testkit::ReadFile(CheckPath()), checkBefore);
    EXPECT_TRUE(FileExists(PatchPath()));
  }
}

// A key whose PEM body is not a usable public key refuses even a correctly signed set.
TEST_F(SignedDecideTest, UnusableBuiltInKeyRefusesEverything) {
  Publish();
  SetUpdateKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  EXPECT_FALSE(DecideUpdate(TDecideVariant::dvNetwork));
}

// With the key cleared, a missing signature file, no digest for the chosen patch, a changed byte
// in the other line and a changed patch still let the decision pick patch0801.exe.
TEST_F(SignedDecideTest, WithoutAKeyNothingOfItCounts) {
  SetUpdateKey("");
  Publish(false);
  FlipByte(CheckPath(), 12);  // in the other line's patch name
  std::remove(SignatureFileName(CheckPath()).c_str());
  FlipByte(PatchPath(), 3);
  ASSERT_TRUE(DecideUpdate(TDecideVariant::dvNetwork));
  EXPECT_EQ(Konfig.CheckFileUrl, PatchPath());
}

}  // namespace
}  // namespace vantor
