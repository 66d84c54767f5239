// Gzip files: the header with its optional parts, the probe, the one member, several members
// in a row and the trailer checks.
#include "unzip/VzGzTyp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/ArchiveKit.h"
#include "support/HostKit.h"
#include "support/Sha256.h"
#include "unzip/VzExcept.h"

namespace vantor {
namespace {

using namespace std::string_literals;

using test::DataFile;
using test::ReadFileBytes;
using testkit::TScratchDir;

// Each optional part is written only when its flag is set, and its string is otherwise ignored.
// The default mtime is the date the file test expects on disk.
struct GzOptions {
  std::string extra{};
  std::string name{};
  std::string comment{};
  bool hasExtra = false, hasName = false, hasComment = false, hasHcrc = false;
  uint32_t mtime = 1700000000;
};

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Header: ID1 ID2 CM FLG MTIME(4) XFL OS, then FEXTRA, FNAME, FCOMMENT, FHCRC; the raw
// Deflate data; the trailer CRC-32 and ISIZE.
std::string GzipMember(const std::string& data, const GzOptions& o = {}) {
  std::string s = "\x1F\x8B\x08";
  // FLG bits are FHCRC 2, FEXTRA 4, FNAME 8 and FCOMMENT 16; a name plus a comment gives 24.
  s += static_cast<char>((o.hasHcrc ? 2 : 0) | (o.hasExtra ? 4 : 0) | (o.hasName ? 8 : 0) |
                         (o.hasComment ? 16 : 0));
  Put32(s, o.mtime);
  // XFL 0 and OS 3. The string literal suffix keeps the zero byte that a plain C string would end
  // at.
  s += "\x00\x03"s;
  if (o.hasExtra) {
    // XLEN is two bytes, low byte first.
    s += static_cast<char>(o.extra.size() & 0xFF);
    s += static_cast<char>(o.extra.size() >> 8);
    s += o.extra;
  }
  if (o.hasName) s += o.name + '\0';
  if (o.hasComment) s += o.comment + '\0';
  if (o.hasHcrc) s += "\xAB\xCD";  // not checked
  s += test::RawDeflate(data);
  // The trailer holds the CRC-32, then the size, both little-endian.
  Put32(s, test::Crc32Of(data));
  Put32(s, static_cast<uint32_t>(data.size()));
  return s;
}

// Builds the archive over an in-memory copy of the bytes and reads its directory at once.
std::unique_ptr<TVzGzipArchive> Load(const std::string& bytes) {
  auto a = std::make_unique<TVzGzipArchive>(
      "memory.gz",
      std::make_unique<TVzMemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end())), false);
  a->LoadDirectory();
  return a;
}

std::string ExtractAll(TVzGzipArchive& a) {
  TVzMemoryStream out;
  a.ExtractItemToStream(0, &out);
  return std::string(out.Data().begin(), out.Data().end());
}

// Without FNAME, the member is called "unknown". A name of 100000 bytes comes back whole.
TEST(VzReadGzipHeader, OptionalPartsInOrder) {
  const std::string longName(100000, 'n');
  struct Case {
    const char* what;
    GzOptions options;
    std::string name;
  } cases[] = {
      {"plain", {}, "unknown"},
      {"name", {.name = "a.txt", .hasName = true}, "a.txt"},
      {"everything",
       {.extra = std::string("AP\x02\x00xyZz\x00\x00", 10),
        .name = "b.bin",
        .comment = "note",
        .hasExtra = true,
        .hasName = true,
        .hasComment = true,
        .hasHcrc = true},
       "b.bin"},
      {"comment only", {.comment = "c", .hasComment = true}, "unknown"},
      {"empty extra", {.hasExtra = true}, "unknown"},
      {"long name, taken whole", {.name = longName, .hasName = true}, longName},
  };
  for (const Case& c : cases) {
    const std::string bytes = GzipMember("payload", c.options);
    auto a = Load(bytes);
    ASSERT_EQ(a->Count(), 1) << c.what;
    EXPECT_EQ(a->Items()[0].FileName(), c.name) << c.what;
    EXPECT_EQ(ExtractAll(*a), "payload") << c.what;
    const auto& item = static_cast<const TVzGzipItem&>(a->Items()[0]);
    // The compressed size counts only the Deflate data, leaving out the header, the optional parts
    // and the trailer.
    EXPECT_EQ(item.CompressedSize(), static_cast<int64_t>(test::RawDeflate("payload").size()))
        << c.what;
    EXPECT_EQ(item.Header().Comment, c.options.comment) << c.what;
  }
}

TEST(VzReadGzipHeader, RejectsWhatIsNotGzip) {
  const std::string good =
      GzipMember("x", {.name = "n", .comment = "c", .hasName = true, .hasComment = true});
  std::string wrongMethod = good;
  wrongMethod[2] = 7;
  // Byte 2 is the method, and only 8 is taken. Nine bytes fall short of the 10-byte fixed part.
  // Eleven bytes end the name without its zero. An XLEN of 65535 runs past the three bytes that
  // follow.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong method", wrongMethod},
      {"fixed part cut", good.substr(0, 9)},
      {"name without end", good.substr(0, 11)},
      {"extra longer than the file",
       "\x1F\x8B\x08\x04\0\0\0\0\0\x03\xFF\xFF"
       "abc"s},
      {"not gzip", "PK\x03\x04 zip"},
  };
  for (const Case& c : cases) {
    TVzMemoryStream s(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    TVzGzipHeader h;
    EXPECT_FALSE(VzReadGzipHeader(s, h)) << c.what;
    // Input that is not gzip loads as an archive with no items, and nothing is thrown.
    EXPECT_EQ(Load(c.bytes)->Count(), 0) << c.what;
  }
  EXPECT_EQ(Load("")->Count(), 0);
}

TEST(VzProbeGzip, LooksForTarAtTheStartOfTheData) {
  // Name at offset 0 and the "ustar  " magic at offset 257 are enough for the probe to see tar.
  std::string tarHeader(512, '\0');
  tarHeader.replace(0, 5, "a.txt");
  tarHeader.replace(257, 8, std::string("ustar  \0", 8));
  std::string corrupt = GzipMember(std::string(2000, 'q'));
  // With no optional parts, the Deflate data starts at byte 10. 0xFF sets BFINAL and block type 3.
  corrupt[10] = '\xFF';  // block type 3
  struct Case {
    const char* what;
    std::string bytes;
    TVzArchiveKind kind;
  } cases[] = {
      {"tar inside", GzipMember(tarHeader + std::string(100000, 'd')), akGzippedTar},
      {"text inside", GzipMember(std::string(100000, 't')), akGzip},
      {"short data", GzipMember("tiny"), akGzip},
      {"data that does not inflate", corrupt, akGzip},
      {"no gzip", "not a gzip file at all", akUnknown},
  };
  for (const Case& c : cases) {
    TVzMemoryStream s(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    // The kinds are still found from position 5, so the probe reads from the stream start, and it
    // must put the position back afterwards.
    s.Seek(5, TSeekOrigin::soBeginning);
    EXPECT_EQ(VzProbeGzip(s), c.kind) << c.what;
    EXPECT_EQ(s.Position(), 5) << c.what;
  }
}

TEST(TVzGzipArchive, TrailerChecksAndMembersInARow) {
  const std::string a = GzipMember("first part, ", {.name = "joined.txt", .hasName = true});
  const std::string b = GzipMember("second part");
  std::string badCrc = a;
  // The CRC is the first of the last eight bytes, and the last byte is the top byte of the size.
  badCrc[badCrc.size() - 8] ^= 1;
  std::string badSize = a;
  badSize[badSize.size() - 1] ^= 1;
  // The second header sets FNAME, but its name never ends.
  std::string badSecondHeader = a + "\x1F\x8B\x08\x08\0\0\0\0\0\x03no-end"s;
  struct Case {
    const char* what;
    std::string bytes;
    int code;  // -1: extracts to `text`; 0: the inflater's error
    std::string text;
  } cases[] = {
      {"two members", a + b, -1, "first part, second part"},
      {"zero padding after the last member", a + std::string(600, '\0'), -1, "first part, "},
      {"garbage after the last member", a + "garbage!!!!", -1, "first part, "},
      // A gzip signature in fewer bytes than a header is trailing data too.
      {"signature in the last nine bytes", a + "\x1F\x8B\x08\0\0\0\0\0\0"s, -1, "first part, "},
      {"second header without data", a + "\x1F\x8B\x08\0\0\0\0\0\0\x03"s, 0, ""},
      {"second member cut in its data", a + b.substr(0, 14), 0, ""},
      {"CRC altered", badCrc, 401, ""},
      {"size altered", badSize, 402, ""},
      {"trailer missing", a.substr(0, a.size() - 3), 400, ""},
      {"second member with a broken header", badSecondHeader, 400, ""},
      {"second member with a bad CRC", a + badCrc, 401, ""},
  };
  for (const Case& c : cases) {
    // Members in a row load as one item, named from the first header, and their outputs are
    // joined.
    auto archive = Load(c.bytes);
    ASSERT_EQ(archive->Count(), 1) << c.what;
    EXPECT_EQ(archive->Items()[0].FileName(), "joined.txt") << c.what;
    TVzMemoryStream out;
    // Extracted into memory, then the test run: nothing is kept, every check is made.
    for (const bool testOnly : {false, true}) {
      SCOPED_TRACE(testOnly ? "tested only" : "into memory");
      int code = -1;
      try {
        if (testOnly)
          archive->TestItem(0);
        else
          archive->ExtractItemToStream(0, &out);
      } catch (const EVzException& e) {
        code = e.ErrorCode;
        // Code 0 marks an error from the inflater. Coded errors carry their table text, such as
        // 401 and 402.
        if (code == 0)
          EXPECT_EQ(std::string(e.what()).rfind("Inflate error", 0), 0u) << e.what();
        else
          EXPECT_EQ(std::string(e.what()), LookupMessage(e.ErrorCode)) << c.what;
      }
      EXPECT_EQ(code, c.code) << c.what;
    }
    // Output is compared only for cases that extract without an error.
    if (c.code < 0) {
      EXPECT_EQ(std::string(out.Data().begin(), out.Data().end()), c.text) << c.what;
    }
  }
}

TEST(TVzGzipArchive, Fixtures) {
  struct Case {
    const char* file;
    const char* name;
    const char* digest;
  } cases[] = {
      {"multi_member.gz", "unknown",
       "1e64de57925a4e478e6db3ec36ebed78ca8669199014095bbdf77f2584f1aa13"},
      {"extra_fields.gz", "mixed.bin",
       "064340272dfb497146041dbe2c7ddb5ac894b01343d4dacdedc148003f81cb8c"},
      {"broken_header_crc.gz", "tiny.txt",  // the header checksum is skipped
       "26e17b9bf9a3db02c43c751a0611ef5a50f540a4209ea1c436e862ee56228fc8"},
      {"empty.gz", "unknown", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  for (const Case& c : cases) {
    TVzGzipArchive a(DataFile(c.file), false);
    a.LoadDirectory();
    ASSERT_EQ(a.Count(), 1) << c.file;
    EXPECT_EQ(a.Items()[0].FileName(), c.name) << c.file;
    const std::string data = ExtractAll(a);
    EXPECT_EQ(test::Sha256Hex(data.data(), data.size()), c.digest) << c.file;
    // The broken trailer loads and lists its item, and the error comes only when the data is
    // decoded.
    EXPECT_NO_THROW(a.TestItem(0)) << c.file;  // test-only decoding checks the same trailers
  }
  TVzGzipArchive broken(DataFile("broken_trailer_crc.gz"), false);
  broken.LoadDirectory();
  EXPECT_THROW(broken.TestItem(0), EVzException);
}

TEST(TVzGzipArchive, FileGetsTheHeaderDateAndGoesAwayOnError) {
  TScratchDir dir;
  TVzGzipArchive a(DataFile("prose.txt.gz"), false);
  a.SetBaseDirectory(dir.Dir());
  a.LoadDirectory();
  // Only the last part of the given path is used, and the file is placed in the base directory.
  a.ExtractItemToFile(5, "ignored/name/of/any/index");  // always the one member
  struct stat st {};
  ASSERT_EQ(::stat((dir / "index").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 102400);
  EXPECT_EQ(testkit::ModifiedLocalTime(dir / "index"), "2023-11-14 22:13:20");  // 1700000000

  // A file of the member's name already exists. After the failed extraction, it must still hold
  // its old contents.
  test::WriteFileBytes(dir / "unknown", "older");
  TVzGzipArchive broken(DataFile("broken_trailer_crc.gz"), false);
  broken.SetBaseDirectory(dir.Dir());
  broken.LoadDirectory();
  EXPECT_THROW(broken.ExtractItemToFile(0, "unknown"), EVzException);
  EXPECT_EQ(ReadFileBytes(dir / "unknown"), "older");
}

}  // namespace
}  // namespace vantor
