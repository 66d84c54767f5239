// Extracting single ZIP members: progress of stored data, the check value of the encryption
// header, password tries, the local-header test and the member-level errors.
#include "unzip/VzUnzPrc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ArchiveKit.h"
#include "support/Sha256.h"
#include "unzip/VzExcept.h"
#include "unzip/VzZipTyp.h"

namespace vantor {
namespace {

using test::BuildZip;
using test::DataFile;
using test::ReadFileBytes;
using test::ZipEntry;

// Loads the directory, then installs the ZIP extraction hooks; without the hooks,
// ExtractItemToStream fails with code 3, as the bare archive in MemberErrors shows.
std::unique_ptr<TVzZipArchive> Open(const std::string& bytes) {
  auto archive = std::make_unique<TVzZipArchive>(
      "memory.zip",
      std::make_unique<TVzMemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  archive->LoadDirectory();
  VzInstallZipExtraction(*archive);
  return archive;
}

// Returns -1 when fn finishes without an EVzException, so -1 in the cases means the member
// extracted; exceptions of other types are not caught here.
int ErrorCodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EVzException& e) {
    return e.ErrorCode;
  }
  return -1;
}

std::string Sha(const TVzMemoryStream& s) {
  return test::Sha256Hex(s.Data());
}

// The expected lists fit one report per 1024 bytes: 8192 bytes give eight reports, and their exact
// values 12.5, 37.5, 62.5 and 87.5 round to the even neighbours 12, 38, 62 and 88, while 3072
// gives 33.3 and 66.7, which round to 33 and 67; empty or short data gives only 100.
TEST(VzZipExtractToStream, StoredProgressRoundsHalvesToEven) {
  struct Case {
    size_t size;
    std::vector<int> progress;
  } cases[] = {
      {8192, {12, 25, 38, 50, 62, 75, 88, 100}},  // 12.5 -> 12, 37.5 -> 38, 62.5 -> 62
      {3072, {33, 67, 100}},
      {200, {100}},
      {0, {100}},
  };
  for (const Case& c : cases) {
    auto archive = Open(BuildZip({{.Name = "s.bin", .Data = std::string(c.size, 's')}}));
    std::vector<int> seen;
    archive->OnItemProgress = [&](const TVzArchiveItem&, int p, bool&) { seen.push_back(p); };
    archive->CurrentItem = 0;
    TVzMemoryStream out;
    EXPECT_TRUE(VzZipExtractToStream(*archive, 0, &out));
    EXPECT_EQ(out.Data().size(), c.size);
    EXPECT_EQ(seen, c.progress) << c.size;
  }
}

TEST(VzZipExtractToStream, MemberErrors) {
  // Deflated data under a method field whose high byte is set: only the low byte counts.
  std::string highMethod = BuildZip({{.Name = "m", .Data = "hello", .Method = 8}});
  // The method field sits at offset 8 of a local header and at offset 10 of a central header, so
  // +9 or +11 is its high byte; setting it to 1 turns method 8 into 0x0108 in both records.
  for (size_t at = highMethod.find("PK\x03\x04"); at != std::string::npos;
       at = highMethod.find("PK\x01\x02", at + 4))
    highMethod[at + (highMethod[at + 2] == '\x03' ? 9 : 11)] = 1;
  // Codes that appear: 1 for the version needed, 2 for the method, 4 for the password, 23 for the
  // CRC; 0x1E14 passes because its low byte is 20.
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"version needed 45", BuildZip({{.Name = "v", .Data = "x", .VersionNeeded = 45}}), 1},
      {"version needed 0x1E14: only the low byte counts",
       BuildZip({{.Name = "v", .Data = "x", .VersionNeeded = 0x1E14}}), -1},
      // Deflate64 members of producers that follow the ZIP format record "needs 2.1".
      {"version needed 21, Deflate64",
       BuildZip({{.Name = "d",
                  .Data = "deflate64 data",
                  .Method = 9,
                  .Compressed = test::RawDeflate("deflate64 data"),
                  .VersionNeeded = 21}}),
       -1},
      {"version needed 21, Deflate",
       BuildZip({{.Name = "d", .Data = "data", .Method = 8, .VersionNeeded = 21}}), 1},
      {"version needed 21, stored", BuildZip({{.Name = "s", .Data = "x", .VersionNeeded = 21}}), 1},
      {"version needed 22, Deflate64",
       BuildZip({{.Name = "d",
                  .Data = "data",
                  .Method = 9,
                  .Compressed = test::RawDeflate("data"),
                  .VersionNeeded = 22}}),
       1},
      {"method 7", BuildZip({{.Name = "m", .Method = 7, .Compressed = "abc"}}), 2},
      {"method 12", BuildZip({{.Name = "m", .Method = 12, .Compressed = "abc"}}), 2},
      {"method 0x0108", highMethod, -1},
      {"encrypted without password",
       BuildZip({{.Name = "e", .Data = std::string(20, 'e'), .Flags = 0x0001}}), 4},
      {"CRC mismatch", BuildZip({{.Name = "c", .Data = "data", .Crc = 1}}), 23},
  };
  for (const Case& c : cases) {
    const std::string& bytes = c.bytes;
    auto archive = Open(bytes);
    TVzMemoryStream out;
    EXPECT_EQ(ErrorCodeOf([&] { VzZipExtractToStream(*archive, 0, &out); }), c.code) << c.what;
  }
  auto archive = Open(BuildZip({{.Name = "a", .Data = "a"}}));
  // A null output stream fails with code 21.
  EXPECT_EQ(ErrorCodeOf([&] { VzZipExtractToStream(*archive, 0, nullptr); }), 21);
  // A spanned archive whose stream is no segment stream.
  archive->Spanned = true;
  // A segment number above 0 makes the extraction look for a segment stream, and the memory stream
  // is not one, so the code is 13.
  archive->CurrentSegment = 1;
  TVzMemoryStream out;
  EXPECT_EQ(ErrorCodeOf([&] { VzZipExtractToStream(*archive, 0, &out); }), 13);
  // No extraction hooks installed.
  TVzZipArchive bare("memory.zip", std::make_unique<TVzMemoryStream>());
  EXPECT_EQ(ErrorCodeOf([&] { bare.ExtractItemToStream(0, &out); }), 3);
}

// Output stops at the size the directory records: inflating more than that ends with code 28, and
// a recorded size one byte short is enough to trigger it.
TEST(VzZipExtractToStream, OutputNeverExceedsTheRecordedSize) {
  const std::string big(1 << 20, 'z');
  struct Case {
    const char* what;
    ZipEntry entry;
    int code;
  } cases[] = {
      {"Deflate recording 10 of 1 MB",
       {.Name = "d", .Data = big, .Method = 8, .RecordedSize = 10},
       28},
      {"Deflate64 recording 10 bytes",
       {.Name = "d",
        .Data = "deflate64 data, deflate64 data",
        .Method = 9,
        .Compressed = test::RawDeflate("deflate64 data, deflate64 data"),
        .RecordedSize = 10},
       28},
      {"Deflate recording one byte less",
       {.Name = "d", .Data = big, .Method = 8, .RecordedSize = (1 << 20) - 1},
       28},
      {"Deflate recording its size", {.Name = "d", .Data = big, .Method = 8}, -1},
  };
  for (const Case& c : cases) {
    auto archive = Open(BuildZip({c.entry}));
    TVzMemoryStream out;
    EXPECT_EQ(ErrorCodeOf([&] { VzZipExtractToStream(*archive, 0, &out); }), c.code) << c.what;
    // Holds even in the failing cases, so no bytes are written past the recorded size.
    EXPECT_LE(out.Data().size(), archive->Item(0).UncompressedSize()) << c.what;
  }
}

// With an OnItemFailure handler, a CRC mismatch is reported to it and the call returns false;
// without one, as in MemberErrors, the same mismatch throws code 23.
TEST(VzZipExtractToStream, CrcMismatchGoesToTheHandler) {
  auto archive = Open(BuildZip({{.Name = "c.txt", .Data = "data", .Crc = 7}}));
  std::vector<std::pair<TVzErrorClass, int>> reports;
  archive->OnItemFailure = [&](const TVzArchiveItem& item, TVzProcessType type,
                               TVzErrorClass errorClass, int code) {
    EXPECT_EQ(item.FileName(), "c.txt");
    EXPECT_EQ(type, ptExtract);
    reports.emplace_back(errorClass, code);
  };
  TVzMemoryStream out;
  EXPECT_FALSE(VzZipExtractToStream(*archive, 0, &out));
  EXPECT_EQ(reports, (std::vector<std::pair<TVzErrorClass, int>>{{ecArchive, 23}}));
  EXPECT_EQ(archive->LastFailureText, "Failed CRC Check");
}

TEST(VzZipExtractToStream, CheckValueOfFlagBit3IsTheLocalTime) {
  // Info-ZIP sets bit 3 on encrypted members: the header's check byte is the time's high
  // byte.  Changing that byte in the local header makes the right password fail.
  const std::string original = ReadFileBytes(DataFile("zipcrypto_infozip.zip"));
  auto good = Open(original);
  good->Password = "fixture-pass";
  TVzMemoryStream out;
  EXPECT_TRUE(VzZipExtractToStream(*good, 0, &out));
  EXPECT_EQ(Sha(out), "26e17b9bf9a3db02c43c751a0611ef5a50f540a4209ea1c436e862ee56228fc8");

  std::string changed = original;
  // The local header holds the signature (4), version (2), flags (2) and method (2), then the time
  // at offset 10, so +11 is the time's high byte; XOR 0x40 flips one bit of it.
  changed[changed.find("PK\x03\x04") + 11] ^= 0x40;  // high byte of the local time
  auto bad = Open(changed);
  bad->Password = "fixture-pass";
  TVzMemoryStream none;
  EXPECT_EQ(ErrorCodeOf([&] { VzZipExtractToStream(*bad, 0, &none); }), 4);
  // A wrong password leaves the output empty.
  EXPECT_TRUE(none.Data().empty());
}

TEST(VzZipExtractToStream, PasswordTriesPerMethod) {
  // prose.txt: deflated (7-Zip); tiny.txt: stored (Info-ZIP); repeat.txt: imploded.
  struct Case {
    const char* archive;
    int member;
    const char* password;
    const char* digest;
  } cases[] = {
      {"zipcrypto_7z.zip", 1, "Seven7seven",
       "f52e5ddc76abe738e38a991bf67b6c319132d4d0a9604182d9d113996332f706"},
      {"zipcrypto_infozip.zip", 0, "fixture-pass",
       "26e17b9bf9a3db02c43c751a0611ef5a50f540a4209ea1c436e862ee56228fc8"},
      {"cloak_implode8k2.zip", 0, "cloak&dagger",
       "f78c276b76e2a84c4f4e07917ad7ab83e2ca7751310598cbc66a3337892e5a35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    // Two wrong answers, then the right one: the third and last try succeeds.
    auto archive = Open(ReadFileBytes(DataFile(c.archive)));
    archive->Password = "first wrong";
    std::vector<std::string> answers = {"second wrong", c.password};
    // Each call takes the next answer from the front of the list, so the calls return "second
    // wrong" and then the right password.
    archive->OnNeedPassword = [&](std::string& p) {
      p = answers.front();
      answers.erase(answers.begin());
      return true;
    };
    TVzMemoryStream out;
    EXPECT_TRUE(VzZipExtractToStream(*archive, c.member, &out));
    EXPECT_EQ(Sha(out), c.digest);
    EXPECT_EQ(archive->Password, c.password);  // kept for the following members

    // Two tries only: the right answer comes too late.
    auto few = Open(ReadFileBytes(DataFile(c.archive)));
    few->Password = "first wrong";
    // Two tries means the stored Password and one answer, so the right password is never reached
    // and the code is 4.
    few->PasswordRetries = 2;
    answers = {"second wrong", c.password};
    // The copied handler captures answers by reference, so refilling answers just above serves
    // this archive as well.
    few->OnNeedPassword = archive->OnNeedPassword;
    TVzMemoryStream none;
    EXPECT_EQ(ErrorCodeOf([&] { VzZipExtractToStream(*few, c.member, &none); }), 4);

    // The handler aborts, or answers with nothing.
    auto aborted = Open(ReadFileBytes(DataFile(c.archive)));
    aborted->Password = "wrong";
    aborted->OnNeedPassword = [](std::string&) { return false; };
    // A handler that returns false aborts with code 9, while an empty answer counts as a wrong
    // password and ends with code 4.
    EXPECT_EQ(ErrorCodeOf([&] { VzZipExtractToStream(*aborted, c.member, &none); }), 9);
    auto empty = Open(ReadFileBytes(DataFile(c.archive)));
    empty->Password = "wrong";
    empty->OnNeedPassword = [](std::string& p) {
      p.clear();
      return true;
    };
    EXPECT_EQ(ErrorCodeOf([&] { VzZipExtractToStream(*empty, c.member, &none); }), 4);
  }
}

TEST(VzZipTestItem, ComparesTheLocalHeader) {
  const std::string bytes =
      BuildZip({{.Name = "a.txt", .Data = "alpha"}, {.Name = "b.txt", .Data = "beta", .Crc = 3}});
  auto archive = Open(bytes);
  EXPECT_NO_THROW(archive->TestItem(0));
  // Without a failure handler, the bad CRC of b.txt is thrown as code 23.
  EXPECT_EQ(ErrorCodeOf([&] { archive->TestItem(1); }), 23);  // no failure handler

  std::string renamed = bytes;
  // find returns the first occurrence, which is the name in the local header because that header
  // comes before the central directory.
  renamed[renamed.find("a.txt")] = 'x';  // the local name differs from the central one
  auto mismatch = Open(renamed);
  EXPECT_EQ(ErrorCodeOf([&] { mismatch->TestItem(0); }), 26);
  // Data descriptors leave the local sizes 0: such members fail the comparison.
  auto streamed = Open(ReadFileBytes(DataFile("stream_python.zip")));
  EXPECT_EQ(ErrorCodeOf([&] { streamed->TestItem(0); }), 26);
}

}  // namespace
}  // namespace vantor
