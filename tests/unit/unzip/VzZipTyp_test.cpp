// The ZIP directory: kind decision, end-record search, central directory loading, names,
// self-extracting prefixes and the segments of spanned sets.
#include "unzip/VzZipTyp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ArchiveKit.h"
#include "unzip/VzExcept.h"
#include "unzip/VzSpanSt.h"

namespace vantor {
namespace {

using test::BuildZip;
using test::DataFile;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test::ZipEntry;
using test::ZipLayout;
using testkit::TScratchDir;

std::unique_ptr<TVzMemoryStream> Memory(const std::string& bytes) {
  return std::make_unique<TVzMemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Exceptions from LoadDirectory pass through, so a test built on Load fails on any load error.
std::unique_ptr<TVzZipArchive> Load(const std::string& bytes) {
  auto archive = std::make_unique<TVzZipArchive>("memory.zip", Memory(bytes));
  archive->LoadDirectory();
  return archive;
}

// Returns -1 when LoadDirectory throws nothing, else the exception's code; the member count is
// read after the catch, so it shows the entries the archive kept from a failed load.
int LoadErrorCode(const std::string& bytes, int* members = nullptr) {
  TVzZipArchive archive("memory.zip", Memory(bytes));
  int code = -1;
  try {
    archive.LoadDirectory();
  } catch (const EVzException& e) {
    code = e.ErrorCode;
  }
  if (members) *members = archive.Count();
  return code;
}

std::vector<ZipEntry> ThreeMembers() {
  return {{.Name = "a.txt", .Data = "alpha"},
          {.Name = "dir/b.txt", .Data = std::string(3000, 'b'), .Method = 8},
          {.Name = "c.bin", .Data = ""}};
}

// count central entries of a 64 KB member, all pointing at its one local header.
std::string OneLocalHeader(int count) {
  // Every later entry copies the data and points its central entry at entry 0's local header, so
  // the directory claims count times 64 KB from a single stored copy.
  std::vector<ZipEntry> entries{{.Name = "0", .Data = std::string(65536, 'z'), .Method = 8}};
  for (int i = 1; i < count; ++i)
    entries.push_back(
        {.Name = std::to_string(i), .Data = entries[0].Data, .Method = 8, .SharesLocalOf = 0});
  return BuildZip(entries);
}

// Two members whose second local header lies inside the first one's stored data.
std::string DataHoldsNext() {
  // The inner archive's bytes before its central directory are its local header followed by the
  // data.
  const std::string inner = BuildZip({{.Name = "in", .Data = "inner data"}});
  const std::string innerLocal = inner.substr(0, inner.find("PK\x01\x02"));
  std::string z = BuildZip({{.Name = "outer", .Data = "head" + innerLocal}});
  // A second central entry pointing at the inner local header (offset 30 + 5 + 4).
  const size_t cd = z.find("PK\x01\x02");
  const size_t eocd = z.find("PK\x05\x06");
  const std::string innerCentral =
      inner.substr(inner.find("PK\x01\x02"), inner.find("PK\x05\x06") - inner.find("PK\x01\x02"));
  // The inner entry's offset was zero, so setting the low byte to 39 is enough.
  std::string second = innerCentral;
  second[42] = 39;  // local header offset, low byte
  std::string out = z.substr(0, eocd) + second + z.substr(eocd);
  // end record: two entries, the directory grew by the second entry
  const size_t end = out.find("PK\x05\x06");
  out[end + 8] = out[end + 10] = 2;
  // The directory now runs from the first central entry to the end record; its size is written
  // little-endian at offset 12 of the record, and the directory offset stays right because nothing
  // before the directory moved.
  const uint32_t cdSize = static_cast<uint32_t>(end - cd);
  for (int i = 0; i < 4; ++i) out[end + 12 + i] = static_cast<char>((cdSize >> (8 * i)) & 0xFF);
  return out;
}

// ThreeMembers with the central entries of the first and the last member swapped.
std::string ReorderedDirectory() {
  std::string z = BuildZip(ThreeMembers());
  const size_t first = z.find("PK\x01\x02");
  const size_t second = z.find("PK\x01\x02", first + 4);
  const size_t third = z.find("PK\x01\x02", second + 4);
  const size_t end = z.find("PK\x05\x06");
  // Only the central entries change places; the local headers and data keep their order, so the
  // directory lists the last data first.
  return z.substr(0, first) + z.substr(third, end - third) + z.substr(second, third - second) +
         z.substr(first, second - first) + z.substr(end);
}

// ---- kind decision ----

TEST(DetermineArchiveKind, ByExtensionAndProbe) {
  TScratchDir dir;
  const std::string zip = BuildZip(ThreeMembers());
  WriteFileBytes(dir / "plain.zip", zip);
  WriteFileBytes(dir / "PLAIN.ZIP", zip);
  WriteFileBytes(dir / "plain.exe", zip);  // no executable stub
  WriteFileBytes(dir / "stub.exe",
                 BuildZip(ThreeMembers(), {.Prefix = "MZ" + std::string(60, 'x')}));
  WriteFileBytes(dir / "elf.exe", ReadFileBytes(DataFile("sfx_elf_adjusted.bin")));
  WriteFileBytes(dir / "plain.run", zip);
  WriteFileBytes(dir / "plain.dat", zip);
  WriteFileBytes(dir / "small.zip", "PK\x05\x06 too short");
  WriteFileBytes(dir / "empty.zip", "");
  WriteFileBytes(dir / "empty.exe", "");
  WriteFileBytes(dir / "empty.tar", "");
  WriteFileBytes(dir / "empty.gz", "");
  WriteFileBytes(dir / "empty.tgz", "");
  WriteFileBytes(dir / "empty.cab", "");
  WriteFileBytes(dir / "any.cab", "MSCF not really");
  WriteFileBytes(dir / "tar.gz", ReadFileBytes(DataFile("gnu.tar")));  // not gzip data
  WriteFileBytes(dir / "bundle.gz", ReadFileBytes(DataFile("bundle.tgz")));
  WriteFileBytes(dir / "text.tar", std::string(1024, 'x'));

  // The extension chooses what is probed: .zip files count as ZIP when empty or missing but
  // otherwise need a valid end record; .exe files are self-extracting only with a prefix before
  // the ZIP data, so plain.exe is unknown; .cab is taken on the extension alone; .tar, .gz and
  // .tgz are accepted when empty and otherwise must hold their kind of data, a .gz holding a tar
  // becoming a gzipped tar. Other extensions give akUnknown even for valid ZIP data.
  struct Case {
    std::string path;
    TVzArchiveKind kind;
  } cases[] = {
      {dir / "plain.zip", akZip},
      {dir / "PLAIN.ZIP", akZip},
      {dir / "plain.exe", akUnknown},
      {dir / "stub.exe", akSelfExtractingZip},
      {dir / "elf.exe", akSelfExtractingZip},
      {DataFile("sfx_mz_unadjusted.exe"), akSelfExtractingZip},
      {DataFile("sfx_elf_adjusted.bin"), akUnknown},  // the extension decides: not probed
      {dir / "plain.run", akUnknown},
      {dir / "plain.dat", akUnknown},
      {dir / "small.zip", akUnknown},
      {DataFile("broken_truncated.zip"), akUnknown},
      {dir / "empty.zip", akZip},
      {dir / "empty.exe", akUnknown},
      {dir / "empty.tar", akTar},
      {dir / "empty.gz", akGzip},
      {dir / "empty.tgz", akGzippedTar},
      {dir / "empty.cab", akCabinet},
      {dir / "any.cab", akCabinet},
      {dir / "missing.zip", akZip},
      {dir / "missing.exe", akUnknown},
      {DataFile("split_single.zip"), akSpannedZip},
      {DataFile("split_pk00.zip"), akSpannedZip},
      {DataFile("split64k.zip"), akZip},  // the last segment holds the end record
      {DataFile("comment_65535.zip"), akZip},
      {DataFile("gnu.tar"), akTar},
      {DataFile("ustar.tar"), akTar},
      {dir / "text.tar", akUnknown},
      {DataFile("prose.txt.gz"), akGzip},
      {DataFile("bundle.tgz"), akGzippedTar},
      {dir / "bundle.gz", akGzippedTar},
      {dir / "tar.gz", akUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(DetermineArchiveKind(c.path), c.kind) << c.path;
  // With a kind passed in, the result is that kind only if the file matches it: the same ZIP file
  // gives akZip when akZip is passed and akUnknown when akTar is.
  EXPECT_EQ(DetermineArchiveKind(dir / "plain.zip", akZip), akZip);
  EXPECT_EQ(DetermineArchiveKind(dir / "plain.zip", akTar), akUnknown);
}

// ---- end record ----

TEST(FindEndRecord, FastPathScanAndRejections) {
  const std::string base = BuildZip(ThreeMembers());
  // With no comment the 22-byte record ends the data, and an appended comment or junk only follows
  // it, so the record keeps this offset in the first six cases.
  const int64_t record = static_cast<int64_t>(base.size()) - 22;
  struct Case {
    const char* what;
    std::string bytes;
    int64_t offset;
  } cases[] = {
      {"no comment", base, record},
      {"comment of 1 byte", BuildZip(ThreeMembers(), {.Comment = "X"}), record},
      {"comment of 700 bytes", BuildZip(ThreeMembers(), {.Comment = std::string(700, 'c')}),
       record},
      {"comment of 65535 bytes", BuildZip(ThreeMembers(), {.Comment = std::string(65535, 'c')}),
       record},
      {"junk after the comment",
       BuildZip(ThreeMembers(), {.Comment = "note", .AfterEnd = std::string(3000, 'j')}), record},
      {"junk after the record", BuildZip(ThreeMembers(), {.AfterEnd = "junk"}), record},
      {"comment length past the end", BuildZip(ThreeMembers(), {.CommentLength = 10}), -1},
      {"record cut short", base.substr(0, base.size() - 5), -1},
      {"a bare record of 22 bytes", "PK\x05\x06" + std::string(18, '\0'), 0},
      {"21 bytes of a record", "PK\x05\x06" + std::string(17, '\0'), -1},
      {"fewer than 22 bytes", "PK\x05\x06", -1},
      {"empty", "", -1},
  };
  // A record whose comment length claims more bytes than the file holds is rejected, as is one
  // with fewer than 22 bytes; junk after a complete comment is accepted.
  for (const Case& c : cases) {
    TVzMemoryStream s(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    // Starting away from zero makes the position check meaningful: a found record leaves the
    // stream at the record, a failed search puts it back at 3.
    s.Seek(3, TSeekOrigin::soBeginning);
    const int64_t found = FindEndRecord(s);
    EXPECT_EQ(found, c.offset) << c.what;
    EXPECT_EQ(s.Position(), c.offset >= 0 ? c.offset : 3) << c.what;  // left where it was
  }
}

TEST(FindEndRecord, ScanSeesARecordStraddlingTwoWindows) {
  // The record starts 512 + 10 bytes before the end: it crosses the edge of the first
  // window and must still be found whole in the second.
  for (size_t comment = 480; comment <= 520; ++comment) {
    const std::string bytes = BuildZip(ThreeMembers(), {.Comment = std::string(comment, 'c')});
    TVzMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // For example, a comment of 500 bytes puts the record 522 bytes before the end, across the
    // edge of the first window.
    EXPECT_EQ(FindEndRecord(s), static_cast<int64_t>(bytes.size() - 22 - comment)) << comment;
  }
}

TEST(FindEndRecord, ASignatureInTheCommentEndsOnlyItsWindow) {
  // The comment holds an end signature whose comment length runs past the file, 500 bytes
  // before the end: it is rejected in the first window, and the real record, 622 bytes
  // before the end, is found in the next one.
  const std::string comment = std::string(100, 'c') + "PK\x05\x06" + std::string(16, '\0') +
                              "\xFF\xFF" + std::string(478, 'c');
  const std::string bytes = BuildZip(ThreeMembers(), {.Comment = comment});
  TVzMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(FindEndRecord(s), static_cast<int64_t>(bytes.size()) - 22 - 600);
  // The false record inside the comment does not disturb loading: all three members are read.
  EXPECT_EQ(Load(bytes)->Count(), 3);
}

TEST(FindEndRecord, TheSegmentWithTheRecordIsTheLast) {
  TScratchDir dir;
  WriteFileBytes(dir / "a.zip", BuildZip(ThreeMembers(), {.Comment = "note"}));
  WriteFileBytes(dir / "plain.bin", std::string(1000, 'p'));
  int asked = 0;
  for (const bool suspendedBefore : {false, true}) {
    SCOPED_TRACE(suspendedBefore);
    TVzSpanStream zip(dir / "a.zip", mtLocal);
    zip.Segment = 0;
    // Any request for another segment is counted and aborts, so asked stays 0 only if the search
    // and the read below never ask.
    zip.OnRequestSegment = [&](int) -> std::string {
      ++asked;
      throw EVzUserAbort();
    };
    zip.SwitchingSuspended = suspendedBefore;
    // Finding the record marks this segment as the last by suspending switching, whatever the flag
    // was before.
    ASSERT_GE(FindEndRecord(zip), 0);
    EXPECT_TRUE(zip.SwitchingSuspended);  // found: reading past the end asks for nothing
    zip.Seek(0, TSeekOrigin::soEnd);
    uint8_t byte;
    // Reading at the end then yields 0 bytes instead of asking for a next segment.
    EXPECT_EQ(zip.Read(&byte, 1), 0);

    TVzSpanStream plain(dir / "plain.bin", mtLocal);
    plain.SwitchingSuspended = suspendedBefore;
    plain.Seek(7, TSeekOrigin::soBeginning);
    EXPECT_EQ(FindEndRecord(plain), -1);
    // A failed search restores both the flag and the position it found.
    EXPECT_EQ(plain.SwitchingSuspended, suspendedBefore);  // not found: as it was
    EXPECT_EQ(plain.Position(), 7);
  }
  EXPECT_EQ(asked, 0);
}

TEST(FindEndRecord, FixtureWithMaximalComment) {
  const std::string bytes = ReadFileBytes(DataFile("comment_65535.zip"));
  TVzMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // 65535 is the largest comment length the record can declare, so this is the farthest from the
  // end a record can start.
  EXPECT_EQ(FindEndRecord(s), static_cast<int64_t>(bytes.size()) - 22 - 65535);
}

// ---- central directory ----

TEST(LoadDirectory, ReadsMembersInOrderWithTheirFields) {
  auto archive = Load(BuildZip(
      {{.Name = "a.txt", .Data = "alpha", .Time = 0x4A21, .Date = 0x5821, .ExternalAttributes = 1},
       {.Name = "dir/b.txt", .Data = std::string(3000, 'b'), .Method = 8, .Flags = 0x0002},
       {.Name = "c.bin", .Data = ""}},
      {.Comment = "archive comment"}));
  ASSERT_EQ(archive->Count(), 3);
  // A successful load leaves the archive idle.
  EXPECT_EQ(archive->Status(), stIdle);
  EXPECT_EQ(archive->Item(0).FileName(), "a.txt");
  EXPECT_EQ(archive->Item(1).FileName(), "dir/b.txt");
  // DiskFileName gives the same name with backslashes as separators.
  EXPECT_EQ(archive->Item(1).DiskFileName(), "dir\\b.txt");
  EXPECT_EQ(archive->Item(1).UncompressedSize(), 3000);
  // Method 8 is deflate in the ZIP format, which makes 3000 equal bytes shrink.
  EXPECT_LT(archive->Item(1).CompressedSize(), 3000);
  EXPECT_EQ(archive->Item(1).Header().CompressionMethod, 8);
  EXPECT_EQ(archive->Item(1).Header().GeneralPurposeBitFlag, 0x0002);
  // External attributes of 1 set the MS-DOS read-only bit.
  EXPECT_TRUE(archive->Item(0).ReadOnly());
  // The time field 0x4A21 holds the hour in bits 11 to 15, which gives 9, and the minute in bits 5
  // to 10, which gives 17.
  EXPECT_EQ(archive->Item(0).FileTime().Hour, 9);
  EXPECT_EQ(archive->Item(0).FileTime().Minute, 17);
  EXPECT_EQ(archive->EndRecord().Comment, "archive comment");
  // The lookup matches the name with a different case.
  EXPECT_EQ(archive->Items().IndexOf("DIR/B.TXT"), 1);
  EXPECT_FALSE(archive->Spanned);
  // An archive that is not spanned stays on segment 0.
  EXPECT_EQ(archive->CurrentSegment, 0);
}

// A Unicode Path extra field (0x7075, version 1) naming the CRC-32 of the stored name.
std::string UnicodePath(const std::string& name, uint32_t storedCrc, uint8_t version = 1) {
  std::string f = "\x75\x70";
  // The size counts the version byte, the four CRC bytes and the name, but not the four-byte field
  // header; a nine-byte name gives 14.
  const size_t size = 5 + name.size();
  f += static_cast<char>(size & 0xFF);
  f += static_cast<char>(size >> 8);
  f += static_cast<char>(version);
  for (int i = 0; i < 4; ++i) f += static_cast<char>((storedCrc >> (8 * i)) & 0xFF);
  return f + name;
}

TEST(LoadDirectory, NameEncodings) {
  const std::string gruesse =
      "Gr\xC3\xBC\xC3\x9F"
      "e.txt";  // UTF-8 bytes of "Grüße.txt"
  const std::string asCp437 =
      "Gr\xE2\x94\x9C\xE2\x95\x9D\xE2\x94\x9C\xC6\x92"
      "e.txt";  // the same bytes read as code page 437
  const std::string other =
      "\xC3\x9C"
      "ber.txt";  // "Über.txt"
  // The high byte of the made-by field names the host in the ZIP format: 3 Unix, 0 MS-DOS, 10
  // NTFS.
  const uint16_t unix = 0x031E, dos = 0x0014, ntfs = 0x0A14;
  struct Case {
    const char* what;
    test::ZipEntry entry;
    std::string expected;
  } cases[] = {
      {"code page 437", {.Name = "M\x81LLER.TXT"}, "M\xC3\xBCLLER.TXT"},
      {"UTF-8 flag", {.Name = other, .Flags = 0x0800}, other},
      {"a zero byte ends the name", {.Name = std::string("cut\0after", 9)}, "cut"},
      {"longer than any old buffer",
       {.Name = std::string(300, 'n') + "\x84"},
       std::string(300, 'n') + "\xC3\xA4"},
      {"Unix host, valid UTF-8 without the flag", {.Name = gruesse, .MadeBy = unix}, gruesse},
      {"Unix host, not UTF-8", {.Name = "M\x81LLER.TXT", .MadeBy = unix}, "M\xC3\xBCLLER.TXT"},
      {"MS-DOS host, UTF-8 bytes stay code page 437", {.Name = gruesse, .MadeBy = dos}, asCp437},
      {"NTFS host, UTF-8 bytes stay code page 437", {.Name = gruesse, .MadeBy = ntfs}, asCp437},
      {"Unicode Path with the stored name's CRC",
       {.Name = "M\x81LLER.TXT", .Extra = UnicodePath(other, test::Crc32Of("M\x81LLER.TXT"))},
       other},
      {"Unicode Path after another extra field",
       {.Name = "x.txt",
        .Extra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9) +
                 UnicodePath(other, test::Crc32Of("x.txt"))},
       other},
      {"Unicode Path whose CRC no longer matches",
       {.Name = "M\x81LLER.TXT", .Extra = UnicodePath(other, test::Crc32Of("renamed.txt"))},
       "M\xC3\xBCLLER.TXT"},
      {"Unicode Path of another version",
       {.Name = "x.txt", .Extra = UnicodePath(other, test::Crc32Of("x.txt"), 2)},
       "x.txt"},
      {"Unicode Path that is not UTF-8",
       {.Name = "x.txt", .Extra = UnicodePath("\xFF.txt", test::Crc32Of("x.txt"))},
       "x.txt"},
      {"Unicode Path cut short",
       {.Name = "x.txt", .Extra = UnicodePath(other, test::Crc32Of("x.txt")).substr(0, 7)},
       "x.txt"},
  };
  // Names are read as code page 437 unless the UTF-8 flag 0x0800 is set or a Unix host stored
  // bytes that are valid UTF-8; a zero byte ends the name and no length limit applies. A Unicode
  // Path field replaces the name only when it is version 1, carries the CRC-32 of the stored name,
  // holds valid UTF-8 and is complete; otherwise it is ignored without error, and another extra
  // field before it is stepped over.
  for (const Case& c : cases) {
    auto archive = Load(BuildZip({c.entry}));
    ASSERT_EQ(archive->Count(), 1) << c.what;
    EXPECT_EQ(archive->Item(0).FileName(), c.expected) << c.what;
  }
}

TEST(LoadDirectory, FixtureNames) {
  TVzZipArchive cp437(DataFile("names_cp437.zip"));
  cp437.LoadDirectory();
  ASSERT_EQ(cp437.Count(), 2);
  EXPECT_EQ(cp437.Item(0).FileName(), "M\xC3\xBCLLER.TXT");
  EXPECT_EQ(cp437.Item(1).FileName(), "\xC3\xA9T\xC3\xA9.DAT");
  TVzZipArchive utf8(DataFile("python_utf8.zip"));
  utf8.LoadDirectory();
  ASSERT_EQ(utf8.Count(), 3);
  EXPECT_EQ(utf8.Item(1).FileName(),
            "\xC3\x9Cn\xC3\xAF"
            "c\xC3\xB6"
            "d\xC3\xA9/\xE6\x9D\xB1\xE4\xBA\xAC.txt");
  // Info-ZIP zip on Unix: UTF-8 bytes without the flag and without a Unicode Path field.
  TVzZipArchive tree(DataFile("tree_infozip.zip"));
  tree.LoadDirectory();
  ASSERT_EQ(tree.Count(), 5);
  EXPECT_EQ(tree.Item(4).FileName(),
            "Gr\xC3\xBC\xC3\x9F"
            "e.txt");
}

TEST(LoadDirectory, EmptyStreamHasNoMembers) {
  auto archive = Load("");
  EXPECT_EQ(archive->Count(), 0);
  // An empty stream is no error: it loads as an archive without members and stays idle, while 64
  // bytes of 'x' fail as invalid.
  EXPECT_EQ(archive->Status(), stIdle);
  auto noMembers = Load(BuildZip({}));
  EXPECT_EQ(noMembers->Count(), 0);
}

TEST(LoadDirectory, RejectsDamagedDirectories) {
  std::string badSecond = BuildZip(ThreeMembers());
  const size_t second = badSecond.find("PK\x01\x02", badSecond.find("PK\x01\x02") + 1);
  // Changing the last signature byte of the second central entry leaves the first entry readable.
  badSecond[second + 3] = 0x03;

  struct Case {
    const char* what;
    std::string bytes;
    int code;
    int members;  // read before the failure, kept in the list
  } cases[] = {
      {"second central signature wrong", badSecond, 28, 1},
      {"stray bytes before the end record",
       BuildZip(ThreeMembers(), {.BetweenDirectoryAndEnd = "stray bytes"}), 28, 3},
      {"no end record, no PK", std::string(100, 'x'), 28, 0},
      {"directory offset beyond the file",
       [] {
         std::string z = BuildZip(ThreeMembers());
         z[z.size() - 3] = '\x7F';  // the high byte of the directory offset
         return z;
       }(),
       28, 0},
      {"entry count 0 with entries", BuildZip(ThreeMembers(), {.TotalEntries = 0}), -1, 3},
      // Overlapping member data expands far beyond the archive's size.
      {"16 central entries at one local header", OneLocalHeader(16), 28, 16},
      {"two entries at one empty member",
       BuildZip({{.Name = "e"}, {.Name = "f", .SharesLocalOf = 0}}), 28, 2},
      {"a member's data holds the next member", DataHoldsNext(), 28, 2},
      {"directory in another order than the data", ReorderedDirectory(), -1, 3},
  };
  // Code 28 marks a damaged directory and -1 a load without exception. The members column shows
  // that entries read before a failure stay in the list. The count in the end record does not
  // limit reading, since a count of 0 still yields three members. Overlapping member data is
  // refused even for two entries at one empty member, while a directory listed in another order
  // than the data loads.
  for (const Case& c : cases) {
    int members = -1;
    EXPECT_EQ(LoadErrorCode(c.bytes, &members), c.code) << c.what;
    EXPECT_EQ(members, c.members) << c.what;
  }
  EXPECT_EQ(LoadErrorCode(ReadFileBytes(DataFile("broken_cd_signature.zip"))), 28);
}

TEST(LoadDirectory, StatusEventsAndProgress) {
  TVzZipArchive invalid("memory.zip", Memory(std::string(64, 'x')));
  int loads = 0;
  invalid.OnLoad = [&] { ++loads; };
  // 64 bytes of 'x' hold no end record, so the load throws EVzZipInvalid and leaves the status
  // invalid.
  EXPECT_THROW(invalid.LoadDirectory(), EVzZipInvalid);
  EXPECT_EQ(invalid.Status(), stInvalid);
  EXPECT_EQ(loads, 1);  // the load event fires also when the load fails

  TVzZipArchive counted("memory.zip", Memory(BuildZip(ThreeMembers(), {.TotalEntries = 0})));
  std::vector<int> progress;
  counted.OnProgress = [&](int p, bool&) { progress.push_back(p); };
  counted.LoadDirectory();
  // Even with the end record's count at zero, no progress value goes past 100, and the last one is
  // exactly 100.
  for (int p : progress) EXPECT_LE(p, 100);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);

  TVzZipArchive aborted("memory.zip", Memory(BuildZip(ThreeMembers())));
  progress.clear();
  aborted.OnProgress = [&](int p, bool& abort) {
    progress.push_back(p);
    abort = p >= 66;
  };
  try {
    aborted.LoadDirectory();
    FAIL();
  } catch (const EVzException& e) {
    EXPECT_EQ(e.ErrorCode, 9);
  }
  // Three members give 1 * 100 / 3 = 33 and 2 * 100 / 3 = 66; abort is set on the second call, so
  // the third member is never read, two stay in the list and the code is 9.
  EXPECT_EQ(progress, (std::vector<int>{33, 66}));
  EXPECT_EQ(aborted.Status(), stInvalid);
  EXPECT_EQ(aborted.Count(), 2);
}

TEST(LoadDirectory, StubWithoutAdjustedOffsets) {
  const std::string stub = "MZ" + std::string(73, '\0');
  auto adjusted = Load(BuildZip(ThreeMembers(), {.Prefix = stub}));
  // The stub is 2 + 73 = 75 bytes. When the directory's offsets already include it no correction
  // is needed; when they do not, the loader finds the 75-byte shift and still reads every member.
  EXPECT_EQ(adjusted->PrefixBytes, 0);
  EXPECT_EQ(adjusted->Count(), 3);
  auto unadjusted = Load(BuildZip(ThreeMembers(), {.Prefix = stub, .OffsetsCountPrefix = false}));
  EXPECT_EQ(unadjusted->PrefixBytes, 75);
  EXPECT_EQ(unadjusted->Count(), 3);
  TVzZipArchive fixture(DataFile("sfx_mz_unadjusted.exe"));
  fixture.LoadDirectory();
  EXPECT_EQ(fixture.PrefixBytes, 75);
  EXPECT_EQ(fixture.Count(), 2);
}

// ---- segments ----

TEST(TVzZipArchive, NeedsAFullPath) {
  TScratchDir dir;
  // A path from the root but without a drive depends on the current drive on Windows: there it
  // is no full path.
#ifdef _WIN32
  const char* rooted = "Full Path Required";
#else
  // Elsewhere a path from the root is a full path, so it passes the check and the open itself
  // fails.
  const char* rooted = "";
#endif
  struct Case {
    std::string path;
    std::string error;  // the engine's refusal; "" for the system's open error
  } cases[] = {
      {"tests/data/deflate_levels.zip", "Full Path Required"},
      {dir / "nonexistent/dir/x.zip", ""},
      {"/nonexistent/dir/x.zip", rooted},
  };
  for (const Case& c : cases) {
    try {
      TVzZipArchive archive(c.path);
      ADD_FAILURE() << c.path;
    } catch (const EVzException& e) {
      EXPECT_EQ(e.what(), c.error) << c.path;
      // Refusals from the engine carry error code 0.
      EXPECT_EQ(e.ErrorCode, 0) << c.path;
    } catch (const EFOpenError&) {
      EXPECT_EQ(c.error, "") << c.path;
    }
  }
}

TEST(TVzZipArchive, SegmentNames) {
  struct Case {
    const char* archive;
    int n;
    const char* name;
  } cases[] = {
      {"/d/set.zip", 1, "/d/set.z01"},   {"/d/set.zip", 12, "/d/set.z12"},
      {"/d/set.zip", 100, "/d/set.z00"}, {"/d/set.zipx", 3, "/d/set.z03"},
      {"/d/set.z", 2, "/d/set.02"},      {"/d/set", 2, "/d/set.02"},
      {"/d.x/set", 5, "/d.x/set.05"},    {"/d/set.ZIP", 7, "/d/set.Z07"},
  };
  // A segment name keeps the directory and base name and replaces the extension with its first
  // letter and two digits, in the extension's case; a one-letter extension or none gives the
  // digits alone, a dot in a directory is no extension, and segment 100 comes out as 00.
  for (const Case& c : cases)
    EXPECT_EQ(TVzZipArchive::SegmentName(c.archive, c.n), c.name) << c.archive << " " << c.n;
}

TEST(SpannedSets, OneSegmentSetsLoad) {
  for (const char* name : {"split_single.zip", "split_pk00.zip"}) {
    TVzZipArchive archive(DataFile(name));
    archive.LoadDirectory();
    // Both one-segment fixtures are taken as spanned sets even though the end record sits in
    // segment 0.
    EXPECT_TRUE(archive.Spanned) << name;
    EXPECT_EQ(archive.CurrentSegment, 0) << name;
    ASSERT_EQ(archive.Count(), 1) << name;
    EXPECT_EQ(archive.Item(0).FileName(), "tiny.txt");
  }
}

TEST(SpannedSets, LastSegmentOfThree) {
  TVzZipArchive archive(DataFile("split64k.zip"));
  archive.LoadDirectory();
  EXPECT_TRUE(archive.Spanned);
  // Segments count from 0, so the third file is segment 2; the third member's header says its data
  // starts in segment 1.
  EXPECT_EQ(archive.CurrentSegment, 2);
  ASSERT_EQ(archive.Count(), 3);
  EXPECT_EQ(archive.Item(2).Header().DiskNumberStart, 1);
}

TEST(SpannedSets, FirstSegmentFindsTheLastByGeneratedNames) {
  TScratchDir dir;
  // The generated names count the first file as segment 0 and .z01, .z02 after it.
  WriteFileBytes(dir / "set.zip", ReadFileBytes(DataFile("split64k.z01")));
  // set.zip holds only the first segment, so the loader looks for the end record under generated
  // names and fails while set.z01 is missing.
  EXPECT_THROW(TVzZipArchive(dir / "set.zip").LoadDirectory(), EVzFileNotFound);

  WriteFileBytes(dir / "set.z01", ReadFileBytes(DataFile("split64k.z02")));
  // set.z01 now holds the middle segment, still without an end record, and set.z02 is missing.
  EXPECT_THROW(TVzZipArchive(dir / "set.zip").LoadDirectory(), EVzFileNotFound);

  WriteFileBytes(dir / "set.z02", ReadFileBytes(DataFile("split64k.zip")));
  TVzZipArchive archive(dir / "set.zip");
  archive.LoadDirectory();
  EXPECT_TRUE(archive.AutoSegmentNames);
  EXPECT_EQ(archive.Count(), 3);
  // The archive reads from the generated name whose file held the end record.
  EXPECT_EQ(archive.SpanStream()->FileName(), dir / "set.z02");
}

TEST(SpannedSets, ImageRequestAndAbort) {
  TScratchDir dir;
  WriteFileBytes(dir / "first.zip", ReadFileBytes(DataFile("split64k.z01")));
  WriteFileBytes(dir / "elsewhere.bin", ReadFileBytes(DataFile("split64k.zip")));
  TVzZipArchive archive(dir / "first.zip");
  std::vector<int> asked;
  archive.OnRequestImage = [&](int n, std::string& name, bool&) {
    asked.push_back(n);
    name = dir / "elsewhere.bin";
  };
  archive.LoadDirectory();
  // One request is made, with -1 as the segment number, and the name it returns is opened in place
  // of a generated one.
  EXPECT_EQ(asked, std::vector<int>{-1});
  EXPECT_EQ(archive.Count(), 3);

  TVzZipArchive aborted(dir / "first.zip");
  // Setting abort in the image request ends the load with code 9, as an abort from progress does.
  aborted.OnRequestImage = [&](int, std::string&, bool& abort) { abort = true; };
  try {
    aborted.LoadDirectory();
    FAIL();
  } catch (const EVzException& e) {
    EXPECT_EQ(e.ErrorCode, 9);
  }

  // A handler that keeps naming segments without an end record is given up on.
  TVzZipArchive endless(dir / "first.zip");
  int calls = 0;
  endless.OnRequestImage = [&](int, std::string&, bool&) { ++calls; };
  EXPECT_THROW(endless.LoadDirectory(), EVzFileNotFound);
  // The handler leaves the name as given, so no end record ever turns up; the loader stops after
  // exactly 100 requests.
  EXPECT_EQ(calls, 100);
}

class RemovableMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    // RemovableQuery is a static setting; answering true for every path makes the load treat the
    // archive's drive as removable and ask for disks, and TearDown restores the saved query.
    saved_ = TVzZipArchive::RemovableQuery();
    TVzZipArchive::RemovableQuery() = [](const std::string&) { return true; };
  }
  void TearDown() override { TVzZipArchive::RemovableQuery() = saved_; }
  // The owner's question: records what is asked and gives answer_.
  TVzAskOkCancel Ask() {
    // The returned question reads answer_ each time it is asked, so a test can change the answer
    // after installing it.
    return [this](const std::string& text, const std::string& caption) {
      boxes_.push_back(caption + ": " + text);
      return answer_;
    };
  }
  std::function<bool(const std::string&)> saved_;
  std::vector<std::string> boxes_;
  bool answer_ = true;
};

TEST_F(RemovableMedia, AsksForTheLastDiskUntilItIsInserted) {
  TScratchDir dir;
  const std::string path = dir / "disk.zip";
  WriteFileBytes(path, ReadFileBytes(DataFile("split64k.z01")));
  {
    TVzZipArchive archive(path);
    int requests = 0;
    archive.OnRequestLastDisk = [&](bool&) {
      // The user swaps the disk: the same name now holds the last segment.  No file of the
      // disk taken out is open while the user is asked (Windows would refuse the swap here).
      if (++requests == 2) WriteFileBytes(path, ReadFileBytes(DataFile("split64k.zip")));
    };
    archive.LoadDirectory();
    EXPECT_TRUE(archive.RemovableDrive);
    // The first request finds the first segment still in place and asks again; the second replaces
    // the file, so exactly two requests are made.
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(archive.Count(), 3);
  }

  // Without request handlers the owner's question asks; Cancel aborts with code 9.
  WriteFileBytes(path, ReadFileBytes(DataFile("split64k.z01")));
  TVzZipArchive declined(path);
  declined.OnAskOkCancel = Ask();
  answer_ = false;
  try {
    declined.LoadDirectory();
    FAIL();
  } catch (const EVzException& e) {
    EXPECT_EQ(e.ErrorCode, 9);
  }
  // Only one box is shown: after Cancel the load asks nothing more.
  EXPECT_EQ(boxes_, std::vector<std::string>{
                        "Insert floppy: Insert the last disk in the spanned disk set"});
  boxes_.clear();
  // Segment numbers count from 0 while the message counts disks from 1, so OpenSegment(1) asks for
  // disk number 2, and a refusal comes out as EVzUserAbort.
  EXPECT_THROW(declined.OpenSegment(1), EVzUserAbort);
  EXPECT_EQ(boxes_, std::vector<std::string>{
                        "Insert floppy: Insert disk number 2 of the spanned disk set"});

  // Without a question every request is declined: nothing is shown, the archive is aborted.
  boxes_.clear();
  TVzZipArchive unasked(path);
  try {
    unasked.LoadDirectory();
    FAIL();
  } catch (const EVzException& e) {
    EXPECT_EQ(e.ErrorCode, 9);
  }
  EXPECT_THROW(unasked.OpenSegment(1), EVzUserAbort);
  // Without OnAskOkCancel nothing is shown, and both the load and OpenSegment end as if Cancel had
  // been chosen.
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace vantor
