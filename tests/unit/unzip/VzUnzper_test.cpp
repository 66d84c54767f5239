// The unzipper component: every fixture through ExtractByMask, the log, member failures and
// what reaches the caller, the meter link, and the settings.
#include "unzip/VzUnzper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/ArchiveKit.h"
#include "support/HostKit.h"
#include "support/Sha256.h"
#include "unzip/VzExcept.h"
#include "unzip/VzMeter.h"
#include "unzip/VzNames.h"
#include "unzip/VzZipTyp.h"

namespace vantor {
namespace {

using test::BuildZip;
using test::DataFile;
using test::ListDir;
using test::PathExists;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test::ZipEntry;
using testkit::TScratchDir;

// What the failure event reported for one member, together with LastFailureText as read inside the
// event, so the text belongs to this failure and not to a later one.
struct Failure {
  TVzErrorClass errorClass;
  int code;
  std::string text;
};

// Runs one extraction as the download job does and records what happened.
struct Outcome {
  // Keyed by the member's FileName, so a second failure under the same name replaces the first and
  // size() counts distinct names.
  std::map<std::string, Failure> failures;
  // Names in the order OnConfirmProcessItem was raised; the handler leaves the confirm flag as the
  // component passed it, so confirmation never changes what is extracted.
  std::vector<std::string> confirmed;
  int loadError = -1;  // ErrorCode of an exception from FileName, -1 when none
  // what() of the same exception; stays empty while loadError is -1.
  std::string loadText;
};

// Installs both handlers, capturing run by reference, then sets the base directory, the archive
// name and runs ExtractByMask in that order. An EVzException from any of the three ends the run
// and is recorded instead of escaping. Each call replaces the handlers an earlier call put on the
// same unzipper.
Outcome Extract(TVzUnZipper& unzipper, const std::string& archive, const std::string& dir,
                const std::string& mask = "*.*") {
  Outcome run;
  unzipper.OnProcessItemFailure = [&](const TVzArchiveItem& item, TVzProcessType type,
                                      TVzErrorClass errorClass, int code) {
    // A failure from any process other than extraction fails the calling test.
    EXPECT_EQ(type, ptExtract);
    // LastFailureText is read here, inside the event, while it still describes this member.
    run.failures[item.FileName()] = {errorClass, code, unzipper.LastFailureText()};
  };
  unzipper.OnConfirmProcessItem = [&](const TVzArchiveItem& item, TVzProcessType, bool&) {
    run.confirmed.push_back(item.FileName());
  };
  // Opening errors such as a missing base directory (19), a blank or missing name (27) or an
  // unknown type (35) arrive here and stop the sequence.
  try {
    unzipper.SetBaseDirectory(dir);
    unzipper.SetFileName(archive);
    unzipper.ExtractByMask(mask);
  } catch (const EVzException& e) {
    run.loadError = e.ErrorCode;
    run.loadText = e.what();
  }
  return run;
}

// Reads the whole file into memory and returns its SHA-256 as hex; files are compared by content
// through these digests.
std::string FileSha(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  return test::Sha256Hex(bytes.data(), bytes.size());
}

// Descends into directories instead of hashing them, so an empty directory adds nothing and names
// and locations drop out. Only contents count, and the multiset keeps duplicates: two members with
// equal data give the same digest twice.
void CollectShas(const std::string& dir, std::multiset<std::string>& out) {
  for (const std::string& name : ListDir(dir)) {
    const std::string path = dir + "/" + name;
    if (test::IsDirectory(path))
      CollectShas(path, out);
    else
      out.insert(FileSha(path));
  }
}

// ---- every fixture ----

// What the component does with each fixture beyond "every member extracts".
struct Expectation {
  int loadError = -1;                     // code raised while opening
  std::map<std::string, int> failures{};  // member -> code given to the failure event
  bool wholeTar = false;                  // a gzipped tar: one file, the tar itself
};

// Built once on the first call; an archive missing here expects the defaults: no opening error, no
// member failures and one digest per manifest member. The numbers are ErrorCode values as the
// component reports them.
const std::map<std::string, Expectation>& Expectations() {
  static const std::map<std::string, Expectation> table = {
      {"broken_cd_signature.zip", {.loadError = 28}},
      {"broken_truncated.zip", {.loadError = 35}},  // no end record: not a ZIP at all
      {"sfx_elf_adjusted.bin", {.loadError = 35}},  // the extension decides
      {"bundle.tgz", {.wholeTar = true}},
      {"broken_cd_crc.zip", {.failures = {{"prose.txt", 23}}}},
      {"broken_crc_both.zip", {.failures = {{"prose.txt", 23}}}},
      {"broken_trailer_crc.gz", {.failures = {{"unknown", 401}}}},
      // Info-ZIP numbers the segments .z01, .z02, .zip; the generated names count the
      // archive's own name as segment 0, so the members' first segment is never found and
      // their local headers are looked for in the last one.
      {"split64k.zip", {.failures = {{"prose.txt", 28}, {"noise.bin", 28}, {"repeat.txt", 28}}}},
  };
  return table;
}

TEST(TVzUnZipper, EveryFixtureMemberExtractsToItsDigest) {
  std::map<std::string, std::vector<test::ManifestRow>> byArchive;
  // One manifest row per member; grouping gives each archive its list of rows.
  for (const auto& row : test::ReadManifest()) byArchive[row.Archive].push_back(row);
  // Guards against an empty or unread manifest: without it, the loop below would pass with nothing
  // checked.
  ASSERT_GT(byArchive.size(), 40u);

  for (const auto& [archive, rows] : byArchive) {
    SCOPED_TRACE(archive);
    const auto found = Expectations().find(archive);
    // A missing entry becomes a default Expectation: loadError -1, no failures, wholeTar false.
    const Expectation expect = found == Expectations().end() ? Expectation{} : found->second;
    TScratchDir out;
    TVzUnZipper unzipper;
    // Path restoration with directory creation, so members in subdirectories land in their own
    // directories; CollectShas walks them all.
    unzipper.SetExtractOptions({eoRestorePath, eoCreateDirs});
    // Only the first row's password is given, and it is used for the whole archive.
    unzipper.SetPassword(rows.front().Password);
    const Outcome run = Extract(unzipper, DataFile(archive), out.Dir());
    EXPECT_EQ(run.loadError, expect.loadError) << run.loadText;
    // An expected opening error means nothing was extracted, so the digest checks are skipped. An
    // unexpected opening error still goes on to them, and they fail as well.
    if (expect.loadError >= 0) continue;

    std::map<std::string, int> failures;
    // Only the codes are compared here; class and text are checked in the member tests.
    for (const auto& [name, f] : run.failures) failures[name] = f.code;
    EXPECT_EQ(failures, expect.failures);

    std::multiset<std::string> expected;
    // A gzipped tar yields one file, the tar itself, so its digest is that of the decompressed
    // archive and the rows for the tar's members are ignored by the break below.
    if (expect.wholeTar) {
      const std::string tar = test::Gunzip(ReadFileBytes(DataFile(archive)));
      expected.insert(test::Sha256Hex(tar.data(), tar.size()));
    }
    for (const auto& row : rows) {
      if (expect.wholeTar) break;
      // A "-" digest marks a directory row: it produces no file to hash.
      const bool directory = row.Sha256 == "-";
      // A row without a member name becomes "unknown", the name the component gives such a member,
      // so it matches the key in failures, for example the one for broken_trailer_crc.gz.
      const std::string member = row.Member == "-" ? "unknown" : row.Member;
      // A failed member must leave no file, so it adds no digest.
      if (!directory && !expect.failures.count(member)) expected.insert(row.Sha256);
    }
    std::multiset<std::string> actual;
    CollectShas(out.Dir(), actual);
    // Equality catches missing files, extra files and wrong contents alike, but not wrong names.
    EXPECT_EQ(actual, expected);
  }
}

TEST(TVzUnZipper, SelfExtractorWithElfStubAndDeflate64) {
  TScratchDir dir;
  // The ELF stub is an executable, so named .exe it is probed and opened.
  WriteFileBytes(dir / "elf.exe", ReadFileBytes(DataFile("sfx_elf_adjusted.bin")));
  // Deflate64 members with "version needed" lowered to 20 in both headers.
  std::string d64 = ReadFileBytes(DataFile("deflate64_7z.zip"));
  // The first pass edits local headers, the second central directory records.
  for (const std::string& sig : {std::string("PK\x03\x04"), std::string("PK\x01\x02")}) {
    // The version-needed field follows the 4-byte signature in a local header, and the signature
    // plus the 2-byte version-made-by in a central record.
    const size_t versionAt = sig[2] == '\x03' ? 4 : 6;
    // The search runs over the whole buffer, and each next search starts 4 bytes past a match.
    // Only the low byte of the little-endian field is compared and rewritten, and only where it
    // equals 21.
    for (size_t at = d64.find(sig); at != std::string::npos; at = d64.find(sig, at + 4))
      if (d64[at + versionAt] == 21) d64[at + versionAt] = 20;
  }
  WriteFileBytes(dir / "d64.zip", d64);

  // Each archive with the multiset of contents its members must produce.
  struct Case {
    std::string archive;
    std::multiset<std::string> digests;
  } cases[] = {
      {dir / "elf.exe",
       {"f52e5ddc76abe738e38a991bf67b6c319132d4d0a9604182d9d113996332f706",
        "064340272dfb497146041dbe2c7ddb5ac894b01343d4dacdedc148003f81cb8c"}},
      {dir / "d64.zip",
       {"310b83dc3ca0aeb34fb2bacd4dbbf08d39c639ee22b3f60a9f6bafe456f0178c",
        "f78c276b76e2a84c4f4e07917ad7ab83e2ca7751310598cbc66a3337892e5a35"}},
  };
  for (const Case& c : cases) {
    TScratchDir out;
    TVzUnZipper unzipper;
    // Default options are used here, which SettingsGoToTheOpenArchive shows to be eoCreateDirs
    // without eoRestorePath.
    const Outcome run = Extract(unzipper, c.archive, out.Dir());
    EXPECT_EQ(run.loadError, -1) << c.archive << " " << run.loadText;
    EXPECT_TRUE(run.failures.empty()) << c.archive;
    std::multiset<std::string> actual;
    CollectShas(out.Dir(), actual);
    EXPECT_EQ(actual, c.digests) << c.archive;
  }
}

// ---- log ----

class Logged : public ::testing::Test {
 protected:
  // A fixed Clock makes every time stamp in the log predictable.
  void SetUp() override {
    unzipper_.Clock = [] { return std::time_t{1734167103}; };  // 14.12.2024 09:05:03
    // No options: paths are not restored, so docs/b.txt is written as b.txt in the base.
    unzipper_.SetExtractOptions({});
  }
  // The download job's sequence around ExtractByMask.
  Outcome JobRun(const std::string& archive) {
    // The same base and name are set again by Extract; both are set here first because the job
    // sets them before the log.
    unzipper_.SetBaseDirectory(out_.Dir());
    unzipper_.SetFileName(archive);
    unzipper_.SetTempDirectory("/tmp");
    // Giving a log file switches logging on, as LogSwitchingAndItsErrors shows.
    unzipper_.SetLogFile(out_ / "vantor.nfo");
    // Logging on again creates the log anew; it still holds a single opening line.
    unzipper_.SetLogging(true);
    Outcome run = Extract(unzipper_, archive, out_.Dir());
    // Logging off and then an empty name close the log. Only on closing does it replace the file
    // on disk, so Log() is read only after this.
    unzipper_.SetLogging(false);
    unzipper_.SetLogFile("");
    return run;
  }
  std::string Log() { return ReadFileBytes(out_ / "vantor.nfo"); }

  // Declared first, so the time zone is set before the unzipper is built and kept until after it
  // is gone; every host then formats the clock the same way.
  testkit::TTimeZone utc_{"UTC0"};
  // in_ holds the archives; out_ is the base directory and also holds the log.
  TScratchDir in_, out_;
  TVzUnZipper unzipper_;
};

TEST_F(Logged, OneLinePerConfirmedMemberAfterOneOpeningLine) {
  const std::string archive = in_ / "job.zip";
  // A file, a directory entry, a deflated file in that directory and a 240-character name.
  WriteFileBytes(archive, BuildZip({{.Name = "a.txt", .Data = "alpha"},
                                    {.Name = "docs/", .Data = ""},
                                    {.Name = "docs/b.txt", .Data = "beta", .Method = 8},
                                    {.Name = std::string(240, 'L') + ".txt", .Data = "long"}}));
  const Outcome run = JobRun(archive);
  EXPECT_EQ(run.loadError, -1);
  EXPECT_TRUE(run.failures.empty());
  // One opening line with the archive's full path, then one CRLF-ended line per file member; the
  // directory entry "docs/" gets none, and the long name is written in full.
  EXPECT_EQ(Log(), archive +
                       " logging 14.12.2024 09:05:03\r\n"
                       "a.txt extracted 14.12.2024 09:05:03\r\n"
                       "docs/b.txt extracted 14.12.2024 09:05:03\r\n" +
                       std::string(240, 'L') + ".txt extracted 14.12.2024 09:05:03\r\n");
  // Without eoRestorePath the member is written under its last name part, and Method 8 data comes
  // out inflated.
  EXPECT_EQ(ReadFileBytes(out_ / "b.txt"), "beta");
}

TEST_F(Logged, ArchiveWithoutMembersLogsOnlyTheOpeningLine) {
  const std::string archive = in_ / "none.zip";
  // An archive without members still opens without an error.
  WriteFileBytes(archive, BuildZip({}));
  unzipper_.Clock = [] { return std::time_t{1734134400}; };  // midnight: no time
  EXPECT_EQ(JobRun(archive).loadError, -1);
  EXPECT_EQ(Log(), archive + " logging 14.12.2024\r\n");
  // Only the log is in the base: no member file and no temporary file.
  EXPECT_EQ(ListDir(out_.Dir()), std::vector<std::string>{"vantor.nfo"});
}

TEST_F(Logged, FailedMembersAreLoggedButLeaveNoFile) {
  const std::string archive = in_ / "mixed.zip";
  // The first five members are each set up to fail in a different way: a read-only target, the
  // encryption flag without a password, a wrong CRC, method 7 and a raised version needed. The
  // last one is sound.
  WriteFileBytes(archive,
                 BuildZip({{.Name = "locked.txt", .Data = "new"},
                           {.Name = "secret.txt", .Data = "xxxxxxxxxxxx", .Flags = 0x0001},
                           {.Name = "badcrc.txt", .Data = "data", .Crc = 0x12345678},
                           {.Name = "method7.txt", .Data = "", .Method = 7, .Compressed = "?"},
                           {.Name = "zip64.txt", .Data = "x", .VersionNeeded = 45},
                           {.Name = "ok.txt", .Data = "fine"}}));
  // An existing read-only file takes the first member's name; mode 0444 clears every write bit.
  WriteFileBytes(out_ / "locked.txt", "read-only in the way");
  ::chmod((out_ / "locked.txt").c_str(), 0444);
  // Older files under four other names show whether a failed member touches what is already there.
  for (const char* older : {"secret.txt", "badcrc.txt", "method7.txt", "zip64.txt"})
    WriteFileBytes(out_ / older, "older file");

  const Outcome run = JobRun(archive);
  EXPECT_EQ(run.loadError, -1);
  // Exactly five failures: ok.txt is not among them.
  ASSERT_EQ(run.failures.size(), 5u);
  EXPECT_EQ(run.failures.at("locked.txt").errorClass, ecFileCreateError);
  // The read-only target is reported with class ecFileCreateError and code 0.
  EXPECT_EQ(run.failures.at("locked.txt").code, 0);
  EXPECT_EQ(run.failures.at("secret.txt").code, 4);
  EXPECT_EQ(run.failures.at("secret.txt").text, "Cannot extract file - invalid password");
  EXPECT_EQ(run.failures.at("badcrc.txt").code, 23);
  EXPECT_EQ(run.failures.at("badcrc.txt").errorClass, ecArchive);
  // Codes as the component reports them: 2 for the unknown method, 1 for the raised version.
  EXPECT_EQ(run.failures.at("method7.txt").code, 2);
  EXPECT_EQ(run.failures.at("zip64.txt").code, 1);
  // Every member has its log line; a failed member leaves an older file as it was.
  const std::string log = Log();
  // The log line does not mean success: failed members get one too.
  for (const char* name :
       {"locked.txt", "secret.txt", "badcrc.txt", "method7.txt", "zip64.txt", "ok.txt"})
    EXPECT_NE(log.find(std::string(name) + " extracted"), std::string::npos) << name;
  EXPECT_EQ(ReadFileBytes(out_ / "locked.txt"), "read-only in the way");
  for (const char* older : {"secret.txt", "badcrc.txt", "method7.txt", "zip64.txt"})
    EXPECT_EQ(ReadFileBytes(out_ / older), "older file") << older;
  EXPECT_EQ(ReadFileBytes(out_ / "ok.txt"), "fine");
  // Seven names: the log, locked.txt, the four older files and ok.txt.
  EXPECT_EQ(ListDir(out_.Dir()).size(), 7u);  // no temporary file left behind
}

TEST_F(Logged, LogSwitchingAndItsErrors) {
  const std::string archive = in_ / "a.zip";
  WriteFileBytes(archive, BuildZip({{.Name = "a.txt", .Data = "a"}}));
  // Set directly, without Extract, so no handlers are installed.
  unzipper_.SetBaseDirectory(out_.Dir());
  unzipper_.SetFileName(archive);
  WriteFileBytes(out_ / "vantor.nfo", "older result file");
  unzipper_.SetLogFile(out_ / "vantor.nfo");  // switches logging on: the file is created anew
  EXPECT_TRUE(unzipper_.Logging());
  unzipper_.SetLogging(true);  // created again: still one opening line
  // The log replaces the older file only when it is closed; a run that never gets there
  // (killed, lost power) leaves the older file as it was.
  // Where the system has no unnamed files (Windows) the open log is a temporary file beside it,
  // ".vz<pid>-<n>.part", until it is closed.
  std::vector<std::string> names = ListDir(out_.Dir());
  std::erase_if(names, [](const std::string& name) {
    return name.starts_with(".vz") && name.ends_with(".part");
  });
  EXPECT_EQ(names, std::vector<std::string>{"vantor.nfo"});
  // Closing commits the log: the older content is gone and only the opening line is left.
  unzipper_.SetLogFile("");
  EXPECT_EQ(Log(), archive + " logging 14.12.2024 09:05:03\r\n");
  // Closing leaves no temporary file behind.
  EXPECT_EQ(ListDir(out_.Dir()), std::vector<std::string>{"vantor.nfo"});
  // Closing the log also switches logging off.
  EXPECT_FALSE(unzipper_.Logging());
  // With the log closed, extraction runs and writes a.txt but adds no line to the file.
  unzipper_.ExtractByMask("*.*");
  EXPECT_EQ(Log(), archive + " logging 14.12.2024 09:05:03\r\n");  // closed: nothing added

  try {
    // A log in a directory that does not exist cannot be created; FAIL is reached only if no
    // exception was thrown.
    unzipper_.SetLogFile(out_ / "missing-dir/vantor.nfo");
    FAIL();
  } catch (const EVzException& e) {
    EXPECT_STREQ(e.what(), "Error creating Log File");
  }
}

TEST_F(Logged, TheLogGoesToItsCallerAndNeverThroughALink) {
  const std::string archive = in_ / "a.zip";
  WriteFileBytes(archive, BuildZip({{.Name = "a.txt", .Data = "a"}}));
  TScratchDir outside;
  WriteFileBytes(outside / "victim", "outside");
  // A hard link (every system has them), then a symbolic link where the system makes one.
  for (const bool symbolic : {false, true}) {
    SCOPED_TRACE(symbolic);
    // Removes the previous pass's result, so each pass starts with the link.
    std::filesystem::remove(out_ / "vantor.nfo");
    if (!symbolic) {
      // vantor.nfo becomes a second name of the file outside; writing through it would change
      // victim.
      std::filesystem::create_hard_link(outside / "victim", out_ / "vantor.nfo");
    } else if (const std::string why =
                   testkit::MakeSymlink(outside / "victim", out_ / "vantor.nfo");
               !why.empty()) {
      GTEST_SKIP() << why;
    }
    unzipper_.SetBaseDirectory(out_.Dir());
    unzipper_.SetFileName(archive);
    unzipper_.SetLogFile(out_ / "vantor.nfo");
    unzipper_.ExtractByMask("*.*");
    // The caller takes the open log, adds its own lines and commits it once.
    std::unique_ptr<sys::TOutputFile> log = unzipper_.TakeLog();
    ASSERT_TRUE(log);
    unzipper_.SetLogFile("");
    // 9 bytes: "trailer" and CR LF.
    log->WriteBuffer("trailer\r\n", 9);
    log->Commit();
    EXPECT_EQ(Log(), archive +
                         " logging 14.12.2024 09:05:03\r\na.txt extracted 14.12.2024 09:05:03\r\n"
                         "trailer\r\n");
    // The committed log replaced the name vantor.nfo instead of writing through the link, so the
    // outside file keeps its content.
    EXPECT_EQ(ReadFileBytes(outside / "victim"), "outside");
    // The log is handed over once; a second TakeLog returns nothing.
    EXPECT_EQ(unzipper_.TakeLog(), nullptr);
  }
}

TEST_F(Logged, MembersThatWouldReplaceTheLogOrTheArchiveOrHoldControlCharactersFail) {
  // The archive lies in the base itself, so a member can aim at it.
  const std::string archive = out_ / "job.zip";  // downloaded into the target directory
  // Members aimed at the open log's name, at the archive (once its path is dropped), at names with
  // CR LF, ESC and DEL, and one sound member.
  const std::string bytes = BuildZip({{.Name = "vantor.nfo", .Data = "fake log"},
                                      {.Name = "dir/job.zip", .Data = "fake archive"},
                                      {.Name = "line\r\nbreak.txt", .Data = "x"},
                                      {.Name = "esc\x1B.txt", .Data = "x"},
                                      {.Name = "del\x7F.txt", .Data = "x"},
                                      {.Name = "fine.txt", .Data = "fine"}});
  WriteFileBytes(archive, bytes);
  std::vector<std::pair<std::string, TVzErrorClass>> failures;
  unzipper_.OnProcessItemFailure = [&](const TVzArchiveItem& item, TVzProcessType,
                                       TVzErrorClass errorClass, int) {
    failures.emplace_back(item.FileName(), errorClass);
    // The failure text must not carry raw control characters from the member names.
    EXPECT_FALSE(VzHasControlCharacter(unzipper_.LastFailureText())) << unzipper_.LastFailureText();
  };
  // No path restoration: "dir/job.zip" targets out_/job.zip, the archive being extracted.
  unzipper_.SetExtractOptions({});
  unzipper_.SetBaseDirectory(out_.Dir());
  unzipper_.SetFileName(archive);
  unzipper_.SetLogFile(out_ / "vantor.nfo");
  unzipper_.ExtractByMask("*.*");
  unzipper_.SetLogFile("");
  const std::vector<std::pair<std::string, TVzErrorClass>> expected = {
      {"vantor.nfo", ecFileCreateError},
      {"dir/job.zip", ecFileCreateError},
      {"line\r\nbreak.txt", ecFileCreateError},
      {"esc\x1B.txt", ecFileCreateError},
      {"del\x7F.txt", ecFileCreateError}};
  // Failures come in archive order, all as ecFileCreateError; fine.txt is absent.
  EXPECT_EQ(failures, expected);
  // The archive is byte for byte unchanged.
  EXPECT_EQ(ReadFileBytes(archive), bytes);
  EXPECT_EQ(ListDir(out_.Dir()), (std::vector<std::string>{"fine.txt", "job.zip", "vantor.nfo"}));
  const std::string stamp = " extracted 14.12.2024 09:05:03\r\n";
  // Control characters in names are written to the log in caret notation, CR as ^M, LF as ^J, ESC
  // as ^[ and DEL as ^?; each failed member still has its line.
  EXPECT_EQ(Log(), archive + " logging 14.12.2024 09:05:03\r\n" + "vantor.nfo" + stamp +
                       "dir/job.zip" + stamp + "line^M^Jbreak.txt" + stamp + "esc^[.txt" + stamp +
                       "del^?.txt" + stamp + "fine.txt" + stamp);
}

// ---- members ----

TEST(TVzUnZipper, SameLastNamePartAndReadOnlyAttribute) {
  TScratchDir in, out;
  const std::string archive = in / "same.zip";
  // Without options, a/x.txt and b/x.txt both aim at x.txt. External attributes 1 set the DOS
  // read-only bit, and the backslash name is reduced to its last part.
  WriteFileBytes(archive, BuildZip({{.Name = "a/x.txt", .Data = "first"},
                                    {.Name = "b/x.txt", .Data = "second"},
                                    {.Name = "ro.txt", .Data = "locked", .ExternalAttributes = 1},
                                    {.Name = "..\\..\\up.txt", .Data = "up"}}));
  TVzUnZipper unzipper;
  unzipper.SetExtractOptions({});
  Outcome run = Extract(unzipper, archive, out.Dir());
  EXPECT_TRUE(run.failures.empty());
  EXPECT_EQ(ReadFileBytes(out / "x.txt"), "second");  // the later member replaces the earlier
  // Backslashes count as separators too: only "up.txt" is left.
  EXPECT_EQ(ReadFileBytes(out / "up.txt"), "up");
  struct stat st {};
  ASSERT_EQ(::stat((out / "ro.txt").c_str(), &st), 0);
  // The read-only attribute is applied as a mode without any write bit.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(ListDir(out.Dir()), (std::vector<std::string>{"ro.txt", "up.txt", "x.txt"}));

  // Extracting again fails for the read-only member only.
  run = Extract(unzipper, archive, out.Dir());
  // On the second run only the read-only file cannot be replaced; x.txt and up.txt are replaced
  // without a failure.
  ASSERT_EQ(run.failures.size(), 1u);
  EXPECT_EQ(run.failures.at("ro.txt").errorClass, ecFileCreateError);
}

TEST(TVzUnZipper, RestoredPathsStayInsideTheBase) {
  TScratchDir in, out;
  const std::string archive = in / "paths.zip";
  WriteFileBytes(archive, BuildZip({{.Name = "../../evil.txt", .Data = "e"},
                                    {.Name = "/etc/abs.txt", .Data = "a"},
                                    {.Name = "C:\\win\\drive.txt", .Data = "d"},
                                    {.Name = "d/e/deep.txt", .Data = "deep"}}));
  TVzUnZipper unzipper;
  unzipper.SetExtractOptions({eoRestorePath, eoCreateDirs});
  // The base directory does not exist yet, so opening stops with code 19.
  const Outcome run = Extract(unzipper, archive, out / "base");
  EXPECT_EQ(run.loadError, 19);  // the base directory must exist
  out.MakeDir("base");
  const Outcome ok = Extract(unzipper, archive, out / "base");
  EXPECT_TRUE(ok.failures.empty());
  // Nothing was written outside the base.
  EXPECT_EQ(ListDir(out.Dir()), std::vector<std::string>{"base"});
  // Leading ".." parts, a leading "/" and a drive letter are dropped; backslashes still build
  // directories.
  EXPECT_EQ(ReadFileBytes(out / "base/evil.txt"), "e");
  EXPECT_EQ(ReadFileBytes(out / "base/etc/abs.txt"), "a");
  EXPECT_EQ(ReadFileBytes(out / "base/win/drive.txt"), "d");
  EXPECT_EQ(ReadFileBytes(out / "base/d/e/deep.txt"), "deep");
}

TEST(TVzUnZipper, EventsDecideAndPasswordsComeFromTheHandler) {
  TScratchDir in, out;
  const std::string archive = in / "events.zip";
  WriteFileBytes(archive, BuildZip({{.Name = "skip.txt", .Data = "s"},
                                    {.Name = "keep.txt", .Data = "new"},
                                    {.Name = "take.txt", .Data = "t"}}));
  WriteFileBytes(out / "keep.txt", "old");
  TVzUnZipper unzipper;
  // Declining every overwrite keeps the existing keep.txt unchanged.
  unzipper.OnConfirmOverwrite = [](std::string&, bool& confirm) { confirm = false; };
  unzipper.SetBaseDirectory(out.Dir());
  unzipper.SetFileName(archive);
  unzipper.OnConfirmProcessItem = [](const TVzArchiveItem& item, TVzProcessType, bool& confirm) {
    // A declined member is skipped without a failure and leaves no file.
    confirm = item.FileName() != "skip.txt";
  };
  unzipper.ExtractByMask("*.*");
  EXPECT_EQ(ListDir(out.Dir()), (std::vector<std::string>{"keep.txt", "take.txt"}));
  EXPECT_EQ(ReadFileBytes(out / "keep.txt"), "old");

  // Encrypted members: the handler's answer becomes the password for the rest.
  TScratchDir out2;
  TVzUnZipper crypt;
  int asked = 0;
  // Asked once for the whole archive; the answer is used for the remaining encrypted members.
  crypt.OnNeedPassword = [&](std::string& password) {
    ++asked;
    password = "fixture-pass";
  };
  const Outcome run = Extract(crypt, DataFile("zipcrypto_infozip.zip"), out2.Dir());
  EXPECT_TRUE(run.failures.empty());
  EXPECT_EQ(asked, 1);
  // The answer is not stored as the component's Password.
  EXPECT_EQ(crypt.Password(), "");  // the component's property is not changed
  EXPECT_EQ(ListDir(out2.Dir()).size(), 3u);
}

TEST(TVzUnZipper, WrongPasswordsUseUpTheRetries) {
  TScratchDir out;
  TVzUnZipper unzipper;
  // A wrong password from the start, then two retries per member.
  unzipper.SetPassword("wrong");
  unzipper.SetPasswordRetries(2);
  int asked = 0;
  unzipper.OnNeedPassword = [&](std::string& password) {
    ++asked;
    password = "still wrong";
  };
  const Outcome run = Extract(unzipper, DataFile("zipcrypto_stream.zip"), out.Dir());
  // Both members fail, each with code 4.
  ASSERT_EQ(run.failures.size(), 2u);
  for (const auto& [name, f] : run.failures) EXPECT_EQ(f.code, 4) << name;
  EXPECT_EQ(asked, 2);  // one new password per member: two tries each
  // Failed members leave nothing in the base.
  EXPECT_TRUE(ListDir(out.Dir()).empty());
}

// ---- what reaches the caller ----

TEST(TVzUnZipper, ErrorsOfTheRun) {
  TScratchDir in, out;
  const std::string zip =
      BuildZip({{.Name = "a.txt", .Data = "a"}, {.Name = "b.txt", .Data = "b"}});
  WriteFileBytes(in / "a.zip", zip);
  // The same ZIP bytes under other extensions: the extension decides the type, so both give 35.
  WriteFileBytes(in / "a.run", zip);
  WriteFileBytes(in / "a.cab", zip);
  // Half of the archive lacks its end record and is not taken as a ZIP.
  WriteFileBytes(in / "cut.zip", zip.substr(0, zip.size() / 2));
  WriteFileBytes(in / "rel.zip", zip);

  struct Case {
    std::string archive;
    std::string base;
    int code;
    const char* text;
  } cases[] = {
      {in / "a.run", out.Dir(), 35, "Unhandled Archive Type"},
      {in / "a.cab", out.Dir(), 35, "Unhandled Archive Type"},
      {in / "cut.zip", out.Dir(), 35, "Unhandled Archive Type"},
      {in / "missing.zip", out.Dir(), 27, "Archive does not exist - FileName is blank"},
      {"", out.Dir(), 27, "Archive does not exist - FileName is blank"},
      {in / "a.zip", out / "missing", 19, "Directory does not exist"},
  };
  for (const Case& c : cases) {
    // A fresh unzipper per case, so no earlier archive stays open.
    TVzUnZipper unzipper;
    const Outcome run = Extract(unzipper, c.archive, c.base);
    EXPECT_EQ(run.loadError, c.code) << c.archive;
    EXPECT_EQ(run.loadText, c.text) << c.archive;
  }

  // A relative archive name.
  TVzUnZipper relative;
  const std::string cwd = std::filesystem::current_path().string();
  // The working directory is moved so that "rel.zip" would resolve, then restored before any check
  // can end the test.
  ASSERT_EQ(::chdir(in.Dir().c_str()), 0);
  const Outcome rel = Extract(relative, "rel.zip", out.Dir());
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  // A relative name is rejected whatever it resolves to; only the text is checked here.
  EXPECT_EQ(rel.loadText, "Full Path Required");

  // The archive progress handler aborts: code 9 after the first member.
  TVzUnZipper aborted;
  aborted.SetBaseDirectory(out.Dir());
  aborted.SetFileName(in / "a.zip");
  // With two members the archive progress reads 50 after the first one, so the abort comes between
  // them.
  aborted.OnArchiveProgress = [](int progress, bool& abort) { abort = progress == 50; };
  try {
    // Called directly, so the abort's exception escapes ExtractByMask here instead of being
    // recorded by Extract.
    aborted.ExtractByMask("*.*");
    FAIL();
  } catch (const EVzException& e) {
    EXPECT_EQ(e.ErrorCode, 9);
  }
  // The first member stays written; the second never is.
  EXPECT_EQ(ListDir(out.Dir()), std::vector<std::string>{"a.txt"});

  // The base directory disappears before the run.
  TScratchDir gone;
  TVzUnZipper late;
  // Accepted because the directory exists when it is set.
  late.SetBaseDirectory(gone / "sub");
  gone.MakeDir("sub");
  late.SetFileName(in / "a.zip");
  ::rmdir((gone / "sub").c_str());
  // ExtractByMask checks the base again and throws once it is gone.
  EXPECT_THROW(late.ExtractByMask("*.*"), EVzNoSuchDirectory);
}

TEST(TVzUnZipper, MemberAbortInvalidatesTheArchive) {
  TScratchDir in, out;
  WriteFileBytes(in / "big.zip", BuildZip({{.Name = "big.bin", .Data = std::string(100000, 'x')},
                                           {.Name = "next.txt", .Data = "n"}}));
  TVzUnZipper unzipper;
  // The abort comes partway through big.bin.
  unzipper.OnArchiveItemProgress = [](const TVzArchiveItem&, int progress, bool& abort) {
    abort = progress >= 50;
  };
  const Outcome run = Extract(unzipper, in / "big.zip", out.Dir());
  ASSERT_EQ(run.failures.count("big.bin"), 1u);
  // A member abort is reported as a member failure with code 9, not as an exception.
  EXPECT_EQ(run.failures.at("big.bin").code, 9);
  // The unfinished member leaves no file.
  EXPECT_FALSE(PathExists(out / "big.bin"));
  // After a member abort the archive is invalid, and a further run throws EVzNoArchive.
  EXPECT_EQ(unzipper.Archive()->Status(), stInvalid);
  EXPECT_THROW(unzipper.ExtractByMask("*.*"), EVzNoArchive);
}

TEST(TVzUnZipper, SettingsGoToTheOpenArchive) {
  TScratchDir in, out;
  WriteFileBytes(in / "a.zip", BuildZip({{.Name = "a.txt", .Data = "a"}}));
  TVzUnZipper unzipper;
  EXPECT_EQ(unzipper.Version(), "3.04");
  unzipper.SetVersion("9.99");
  // SetVersion has no effect on Version().
  EXPECT_EQ(unzipper.Version(), "3.04");
  // The defaults: only eoCreateDirs, and three password retries.
  EXPECT_EQ(unzipper.ExtractOptions(), (TVzExtractOptions{eoCreateDirs}));
  EXPECT_EQ(unzipper.PasswordRetries(), 3);
  unzipper.SetBaseDirectory(out.Dir() + "/");  // no archive: stored unchanged
  EXPECT_EQ(unzipper.BaseDirectory(), out.Dir() + "/");
  unzipper.SetFileName(in / "a.zip");
  EXPECT_EQ(unzipper.BaseDirectory(), out.Dir());  // the archive's form: no trailing "/"
  EXPECT_EQ(unzipper.ArchiveKind(), akZip);
  // The root keeps its only "/".
  unzipper.SetBaseDirectory("/");
  EXPECT_EQ(unzipper.BaseDirectory(), "/");
  // A missing directory is rejected even with an archive open.
  EXPECT_THROW(unzipper.SetBaseDirectory(out / "missing"), EVzNoSuchDirectory);
  unzipper.SetExtractOptions({eoRestorePath});
  // Options set after opening are passed on to the open archive.
  EXPECT_EQ(unzipper.Archive()->ExtractOptions, (TVzExtractOptions{eoRestorePath}));
  int changes = 0;
  unzipper.OnChange = [&] { ++changes; };
  // Opening the same name again and then closing with an empty name raise OnChange once between
  // them.
  unzipper.SetFileName(in / "a.zip");
  unzipper.SetFileName("");
  EXPECT_EQ(changes, 1);
  // An empty name leaves no archive open.
  EXPECT_EQ(unzipper.Archive(), nullptr);
}

TEST(TVzUnZipper, ZipSettingsReachAnOpenZipArchiveOfEveryKind) {
  TScratchDir dir;
  // Copied under an .exe name, since the extension decides whether the file is probed.
  WriteFileBytes(dir / "mz.exe", ReadFileBytes(DataFile("sfx_mz_unadjusted.exe")));
  struct Case {
    std::string archive;
    TVzArchiveKind kind;
    bool zip;  // the password, the retries and the questions reach the archive
  } cases[] = {
      {DataFile("zipcrypto_infozip.zip"), akZip, true},
      {dir / "mz.exe", akSelfExtractingZip, true},
      {DataFile("split_single.zip"), akSpannedZip, true},
      {DataFile("ustar.tar"), akTar, false},
      {DataFile("prose.txt.gz"), akGzip, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    TVzUnZipper unzipper;
    unzipper.SetFileName(c.archive);
    EXPECT_EQ(unzipper.ArchiveKind(), c.kind);
    // Set only after the archive is open, to show they still reach it.
    unzipper.SetPassword("set later");  // after the archive was opened
    unzipper.SetPasswordRetries(1);
    // Only the three ZIP kinds open a TVzZipArchive; tar and gzip yield null and are not checked
    // further.
    auto* zip = dynamic_cast<TVzZipArchive*>(unzipper.Archive());
    ASSERT_EQ(zip != nullptr, c.zip);
    if (!zip) continue;
    EXPECT_EQ(zip->Password, "set later");
    EXPECT_EQ(zip->PasswordRetries, 1);
    // The question, password and disk handlers are installed on every ZIP kind.
    EXPECT_TRUE(zip->OnAskOkCancel && zip->OnNeedPassword && zip->OnRequestNthDisk);
  }
  // The password given to the open archive is the one its members are decrypted with.
  TVzUnZipper unzipper;
  unzipper.SetBaseDirectory(dir.Dir());
  unzipper.SetFileName(DataFile("zipcrypto_infozip.zip"));
  unzipper.SetPassword("fixture-pass");
  // No retries: only the password given after opening can make extraction succeed.
  unzipper.SetPasswordRetries(0);
  int failures = 0;
  unzipper.OnProcessItemFailure = [&](const TVzArchiveItem&, TVzProcessType, TVzErrorClass, int) {
    ++failures;
  };
  unzipper.ExtractByMask("*.*");
  EXPECT_EQ(failures, 0);
  // The member's content must match its known digest, so it was decrypted with the forwarded
  // password.
  EXPECT_EQ(FileSha(dir / "tiny.txt"),
            "26e17b9bf9a3db02c43c751a0611ef5a50f540a4209ea1c436e862ee56228fc8");
}

// ---- meter ----

TEST(TVzUnZipper, MeterFollowsMemberProgress) {
  TScratchDir in, out;
  WriteFileBytes(in / "m.zip",
                 BuildZip({{.Name = "one.bin", .Data = std::string(4096, '1')},
                           {.Name = "two.bin", .Data = std::string(300000, '2'), .Method = 8}}));
  TVzMeter meter;
  TVzVCLMeterLink link;
  // The link forwards item progress to this meter.
  link.Meter = &meter;
  std::vector<int> positions;
  // Every change of the meter is recorded with its position at that moment.
  meter.OnChanged = [&] { positions.push_back(meter.Position()); };
  TVzUnZipper unzipper;
  unzipper.SetItemProgressMeter(&link);
  std::vector<int> itemProgress;
  unzipper.OnArchiveItemProgress = [&](const TVzArchiveItem&, int p, bool&) {
    itemProgress.push_back(p);
  };
  const Outcome run = Extract(unzipper, in / "m.zip", out.Dir());
  EXPECT_TRUE(run.failures.empty());
  // Stored: 1 KB pieces of 4 KB give 25, 50, 75, 100; the meter shows 100 as 0.
  ASSERT_GE(itemProgress.size(), 5u);
  EXPECT_EQ(std::vector<int>(itemProgress.begin(), itemProgress.begin() + 4),
            (std::vector<int>{25, 50, 75, 100}));
  EXPECT_EQ(std::vector<int>(positions.begin(), positions.begin() + 4),
            (std::vector<int>{25, 50, 75, 0}));
  // The last report, at the end of two.bin, is 100.
  EXPECT_EQ(itemProgress.back(), 100);
  // After the run the meter rests at 0.
  EXPECT_EQ(meter.Position(), 0);
  for (int p : itemProgress) EXPECT_LE(p, 100);
}

// ---- tar and gzip through the component ----

TEST(TVzUnZipper, TarMembersLandInTheBase) {
  TScratchDir out;
  TVzUnZipper unzipper;
  // No path restoration: the tar's members land directly in the base.
  unzipper.SetExtractOptions({});
  const Outcome run = Extract(unzipper, DataFile("ustar.tar"), out.Dir());
  EXPECT_TRUE(run.failures.empty());
  // Directory entries are no members: only the four files were offered.
  EXPECT_EQ(run.confirmed.size(), 4u);
  EXPECT_EQ(
      ListDir(out.Dir()),
      (std::vector<std::string>{"and-a-file-name-that-pushes-the-total-past-one-hundred-bytes.txt",
                                "empty.dat", "epoch-zero.bin", "readonly.txt"}));
  struct stat st {};
  ASSERT_EQ(::stat((out / "readonly.txt").c_str(), &st), 0);
  // readonly.txt keeps no write bit, while empty.dat keeps its owner's write bit.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_EQ(::stat((out / "empty.dat").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0200, 0u);
  // The archive stays open after the run, so its kind can still be read.
  EXPECT_EQ(unzipper.ArchiveKind(), akTar);
}

TEST(TVzUnZipper, GzipHoldingTarIsOneFile) {
  TScratchDir out;
  TVzUnZipper unzipper;
  const Outcome run = Extract(unzipper, DataFile("bundle.tgz"), out.Dir());
  EXPECT_TRUE(run.failures.empty());
  EXPECT_EQ(unzipper.ArchiveKind(), akGzippedTar);
  // The gzip member has no stored name and is written as "unknown".
  EXPECT_EQ(ListDir(out.Dir()), std::vector<std::string>{"unknown"});
  // Tar data comes in 512-byte blocks, so a whole multiple shows the tar came out intact.
  EXPECT_EQ(ReadFileBytes(out / "unknown").size() % 512, 0u);
}

// The component hands its owner's question to the archive it opens; the owner's answer
// decides.
TEST(TVzUnZipper, DiskRequestsAskTheOwnersQuestion) {
  // The static query is saved here and put back at the end of the test.
  const auto removable = TVzZipArchive::RemovableQuery();
  // Every path counts as removable, so opening a segment leads to the disk question.
  TVzZipArchive::RemovableQuery() = [](const std::string&) { return true; };
  std::vector<std::string> boxes;
  testkit::TScratchDir dir;
  const std::string path = dir / "disk.zip";
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    // Each pass starts with the first segment under the name disk.zip.
    WriteFileBytes(path, ReadFileBytes(DataFile("split64k.z01")));
    boxes.clear();
    int asked = 0;
    TVzUnZipper unzipper;
    unzipper.OnAskOkCancel = [&](const std::string& text, const std::string& caption) {
      // The user swaps the disk before saying OK: the same name now holds the last segment.
      if (answer && ++asked == 1) WriteFileBytes(path, ReadFileBytes(DataFile("split64k.zip")));
      boxes.push_back(caption + ": " + text);
      return answer;
    };
    if (answer) {
      // With the last segment in place, opening succeeds and lists three members.
      unzipper.SetFileName(path);
      ASSERT_NE(unzipper.Archive(), nullptr);
      EXPECT_EQ(unzipper.Archive()->Count(), 3);
    } else {
      try {
        unzipper.SetFileName(path);
        FAIL();
      } catch (const EVzException& e) {
        // Cancel makes opening throw code 9.
        EXPECT_EQ(e.ErrorCode, 9);
      }
    }
    // Exactly one question in each pass, with the same caption and text.
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Insert floppy: Insert the last disk in the spanned disk set"});
  }
  TVzZipArchive::RemovableQuery() = removable;
}

}  // namespace
}  // namespace vantor
