// Tar archives: fields, the probe, the member list and extraction.
#include "unzip/VzTarTyp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ArchiveKit.h"
#include "support/HostKit.h"
#include "support/Sha256.h"
#include "unzip/VzExcept.h"

namespace vantor {
namespace {

using test::DataFile;
using test::ReadFileBytes;
using testkit::TScratchDir;

// Describes one entry for the generated archives; the defaults give a regular file (type '0') with
// mode 0644, mtime 1700000000, the old-style "ustar  " magic and no prefix.
struct TarEntry {
  std::string name{};
  std::string data{};
  char type = '0';
  unsigned mode = 0644;
  long long mtime = 1700000000;
  // The length argument keeps the trailing zero byte, which building the string from the plain
  // literal would drop.
  std::string magic = std::string("ustar  \0", 8);
  std::string prefix = "";  // POSIX prefix field (offset 345)
};

// Writes value as zero-padded octal into the first width - 1 bytes of a field, so the field's last
// byte stays zero from the fresh block; for example width 8 and 0644 give "0000644" and a zero.
void PutOctal(std::string& block, size_t offset, size_t width, long long value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llo", static_cast<int>(width - 1), value);
  block.replace(offset, width - 1, buf, width - 1);
}

// One header block (checksum over all 512 bytes, as producers write it) and the data.
std::string TarBlock(const TarEntry& e) {
  std::string h(512, '\0');
  // A name of 100 bytes or more fills the whole field with no terminator.
  h.replace(0, std::min<size_t>(e.name.size(), 100), e.name.substr(0, 100));
  PutOctal(h, 100, 8, e.mode);
  PutOctal(h, 108, 8, 1000);
  PutOctal(h, 116, 8, 1000);
  // The 12-byte size field gets 11 octal digits, which is enough for any size these tests write.
  PutOctal(h, 124, 12, static_cast<long long>(e.data.size()));
  PutOctal(h, 136, 12, e.mtime);
  h[156] = e.type;
  h.replace(257, 8, e.magic);
  h.replace(345, e.prefix.size(), e.prefix);
  // The checksum is computed with its own eight bytes counted as blanks, so they are set before
  // summing.
  h.replace(148, 8, "        ");
  unsigned sum = 0;
  // Each byte counts as unsigned, so even 512 bytes of 0xFF give only 130560, which is octal
  // 377000 and fits the six digits written below.
  for (unsigned char c : h) sum += c;
  char chk[8];
  std::snprintf(chk, sizeof chk, "%06o", sum);
  h.replace(148, 7, chk, 7);  // six digits, a zero byte and a blank
  std::string out = h + e.data;
  // Pads the header and data to whole 512-byte blocks; for example 512 + 5 bytes of data becomes
  // 1024.
  out.resize((out.size() + 511) / 512 * 512, '\0');
  return out;
}

// With endBlocks, two zero blocks (1024 bytes) mark the end of the archive.
std::string Tar(const std::vector<TarEntry>& entries, bool endBlocks = true) {
  std::string out;
  for (const auto& e : entries) out += TarBlock(e);
  if (endBlocks) out += std::string(1024, '\0');
  return out;
}

// The directory is already loaded when this returns, so callers can read Count and Item at once.
std::unique_ptr<TVzTarArchive> Load(const std::string& bytes) {
  auto a = std::make_unique<TVzTarArchive>(
      "memory.tar",
      std::make_unique<TVzMemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  a->LoadDirectory();
  return a;
}

// The cases show blanks before the digits are skipped, digits are read until the first byte that
// is not an octal digit (so "8" gives 0), all twelve digits are used when there is no terminator,
// and a base-256 field reads as 0.
TEST(VzTarOctal, FieldsEndAtTheFirstOtherByte) {
  struct Case {
    std::string field;
    int64_t value;
  } cases[] = {
      {std::string("0000644\0", 8), 0644},
      {"   12 x  ", 10},
      {"        ", 0},
      {"777777777777", 0777777777777LL},  // twelve digits, no terminator
      {"12x4", 10},
      {"8", 0},
      {std::string("\x80\0\0\0\0\0\0\0\0\0\x01\x00", 12), 0},  // base-256: not octal
  };
  for (const Case& c : cases)
    EXPECT_EQ(VzTarOctal(reinterpret_cast<const uint8_t*>(c.field.data()), c.field.size()), c.value)
        << c.field;
}

TEST(VzProbeTar, ChecksumOverTheReadPartOrTheOldMagic) {
  const std::string posixMagic(
      "ustar\0"
      "00",
      8);
  // Setting the first checksum digit to '7' spoils the sum; the old magic and the "GNUtar" magic
  // are still taken, but the POSIX magic is not.
  std::string gnuBadSum = TarBlock({.name = "a"});
  gnuBadSum[148] = '7';
  std::string posixBadSum = TarBlock({.name = "a", .magic = posixMagic});
  posixBadSum[148] = '7';
  std::string gnutar = TarBlock({.name = "a", .magic = std::string("GNUtar \0", 8)});
  gnutar[148] = '7';
  struct Case {
    const char* what;
    std::string bytes;
    TVzArchiveKind kind;
  } cases[] = {
      {"GNU header", TarBlock({.name = "a"}), akTar},
      {"POSIX header without prefix", TarBlock({.name = "a", .magic = posixMagic}), akTar},
      // The prefix lies beyond the 345 bytes that are summed: the sums differ.
      {"POSIX header with prefix",
       TarBlock({.name = "a", .magic = posixMagic, .prefix = "some/dir"}), akUnknown},
      {"old magic with wrong checksum", gnuBadSum, akTar},
      {"GNUtar magic with wrong checksum", gnutar, akTar},
      {"POSIX magic with wrong checksum", posixBadSum, akUnknown},
      {"text", std::string(512, 'x'), akUnknown},
      {"short", TarBlock({.name = "a"}).substr(0, 344), akUnknown},
  };
  for (const Case& c : cases) {
    TVzMemoryStream s(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(VzProbeTar(s), c.kind) << c.what;
    // Probing must leave the stream where it began, so the real load that follows starts at the
    // first header.
    EXPECT_EQ(s.Position(), 0) << c.what;
  }
}

// Only types '0' and '\0' become members; the directory, symlink and long-name entries are skipped
// over together with their data blocks.
TEST(TVzTarArchive, RegularEntriesAreMembers) {
  const std::string name100(100, 'n');  // fills the field: no zero byte
  // The 700-byte entry takes one header block and two data blocks (700 padded to 1024), so the
  // next header begins 1536 bytes after it begins.
  auto a = Load(Tar({{.name = "dir/", .type = '5'},
                     {.name = "a.txt", .data = "alpha"},
                     {.name = "link", .type = '2'},
                     {.name = "././@LongLink", .data = "a-long-name", .type = 'L'},
                     {.name = name100, .data = std::string(700, 'b'), .type = '\0'},
                     {.name = "empty", .data = ""}}));
  ASSERT_EQ(a->Count(), 3);
  EXPECT_EQ(a->Item(0).FileName(), "a.txt");
  EXPECT_EQ(a->Item(1).FileName(), name100);
  EXPECT_EQ(a->Item(1).UncompressedSize(), 700);
  // Tar stores data unpacked, so the compressed size equals the uncompressed size.
  EXPECT_EQ(a->Item(1).CompressedSize(), 700);
  EXPECT_EQ(a->Item(2).FileName(), "empty");
  TVzMemoryStream out;
  a->ExtractItemToStream(1, &out);
  EXPECT_EQ(out.Data(), std::vector<uint8_t>(700, 'b'));
  // Index 3 equals Count and is already out of range.
  EXPECT_THROW(a->ExtractItemToStream(3, &out), EVzException);
  try {
    a->ExtractItemToStream(-1, &out);
  } catch (const EVzException& e) {
    EXPECT_STREQ(e.what(), "Index out of range");
  }
}

TEST(TVzTarArchive, EndsAndOddStarts) {
  // Zero blocks after the last entry add nothing; a zero block where the first entry is
  // expected is one member with an empty name.
  EXPECT_EQ(Load(Tar({{.name = "a", .data = "x"}}, true))->Count(), 1);
  EXPECT_EQ(Load(Tar({{.name = "a", .data = "x"}}, false))->Count(), 1);
  auto zero = Load(std::string(1024, '\0'));
  ASSERT_EQ(zero->Count(), 1);
  EXPECT_EQ(zero->Item(0).FileName(), "");
  // An empty stream gives no members and raises no error.
  EXPECT_EQ(Load("")->Count(), 0);
  EXPECT_EQ(Load(std::string(100, 'x'))->Count(), 0);  // no whole header
  // Only directories: the first scan does not stop at the end blocks, so the zero block is
  // taken as a regular entry with an empty name (which "*.*" never selects).
  auto dirs = Load(Tar({{.name = "d/", .type = '5'}, {.name = "e/", .type = '5'}}));
  ASSERT_EQ(dirs->Count(), 1);
  EXPECT_EQ(dirs->Item(0).FileName(), "");
  EXPECT_EQ(Load(Tar({{.name = "d/", .type = '5'}}, false))->Count(), 0);
}

TEST(TVzTarArchive, TruncatedDataFailsTheMember) {
  std::string bytes = Tar({{.name = "big", .data = std::string(5000, 'x')}}, false);
  // The member keeps its header and only 1000 of its 5000 data bytes: listing still counts it, and
  // only extraction runs out of data.
  bytes.resize(512 + 1000);
  auto a = Load(bytes);
  ASSERT_EQ(a->Count(), 1);
  TVzMemoryStream out;
  EXPECT_THROW(a->ExtractItemToStream(0, &out), EReadError);
}

TEST(TVzTarArchive, LoadAbort) {
  auto a = std::make_unique<TVzTarArchive>(
      "memory.tar", std::make_unique<TVzMemoryStream>([] {
        const std::string t = Tar({{.name = "a"}, {.name = "b"}, {.name = "c"}});
        return std::vector<uint8_t>(t.begin(), t.end());
      }()));
  std::vector<int> progress;
  // With three entries, progress is reported as 33 and 66; the handler sets abort once p passes
  // 60, so the load stops at 66, before a third report.
  a->OnProgress = [&](int p, bool& abort) {
    progress.push_back(p);
    abort = p > 60;
  };
  try {
    a->LoadDirectory();
    FAIL();
  } catch (const EVzException& e) {
    // An abort ends the load with code 9 and leaves the archive in stInvalid.
    EXPECT_EQ(e.ErrorCode, 9);
  }
  EXPECT_EQ(progress, (std::vector<int>{33, 66}));
  EXPECT_EQ(a->Status(), stInvalid);
}

TEST(TVzTarArchive, FixturesOfThreeFormats) {
  struct Case {
    const char* file;
    std::vector<std::string> names;
  } cases[] = {
      // The long name of GNU and pax archives travels in a skipped entry: the regular entry
      // keeps its cut name.
      {"gnu.tar",
       {"dir/a-directory-name-that-is-rather-long-on-purpose-for-the-tar-name-field/"
        "and-a-file-name-that-push",
        "dir/empty.dat", "dir/epoch-zero.bin", "dir/readonly.txt"}},
      {"ustar.tar",
       {"and-a-file-name-that-pushes-the-total-past-one-hundred-bytes.txt", "dir/empty.dat",
        "dir/epoch-zero.bin", "dir/readonly.txt"}},
  };
  for (const Case& c : cases) {
    TVzTarArchive a(DataFile(c.file));
    a.LoadDirectory();
    std::vector<std::string> names;
    for (int i = 0; i < a.Count(); ++i) names.push_back(a.Item(i).FileName());
    // Sorting makes the comparison independent of the order of entries in the fixture.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.file;
  }
}

TEST(TVzTarArchive, FileDatesModesAndReplacing) {
  TScratchDir dir;
  const std::string path = dir / "t.tar";
  test::WriteFileBytes(path, Tar({{.name = "one/x.txt", .data = "first", .mtime = 0},
                                  {.name = "two/x.txt", .data = "second", .mode = 0444},
                                  {.name = "w.txt", .data = "w", .mode = 0600}}));
  TVzTarArchive a(path);
  a.SetBaseDirectory(dir.Dir());
  // With no options set, paths are dropped: one/x.txt and two/x.txt both become x.txt in the base
  // directory, and the second replaces the first.
  a.ExtractOptions = {};
  a.LoadDirectory();
  for (int i = 0; i < a.Count(); ++i) a.ExtractItemToFile(i, a.Item(i).FileName());
  EXPECT_EQ(ReadFileBytes(dir / "x.txt"), "second");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "x.txt").c_str(), &st), 0);
  // Mode 0444 is applied to the extracted file, so no write bit is set.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(testkit::ModifiedLocalTime(dir / "x.txt"), "2023-11-14 22:13:20");  // 1700000000
  ASSERT_EQ(::stat((dir / "w.txt").c_str(), &st), 0);
  // Mode 0600 keeps the owner's write bit.
  EXPECT_NE(st.st_mode & 0200, 0u);

  TVzTarArchive epoch(path);
  epoch.SetBaseDirectory(dir.Dir());
  epoch.ExtractOptions = {eoRestorePath, eoCreateDirs};
  epoch.LoadDirectory();
  epoch.ExtractItemToFile(0, epoch.Item(0).FileName());
  // 1 January 1970, 00:00 local time
  EXPECT_EQ(testkit::ModifiedLocalTime(dir / "one/x.txt"), "1970-01-01 00:00:00");
}

}  // namespace
}  // namespace vantor
