// Shared routines: the record cursor, name conversion, dates, file times and attributes,
// and the output file that only appears on commit.
#include "unzip/VzUtils.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/sys/FileUtil.h"
#include "support/ArchiveKit.h"
#include "unzip/VzStream.h"

namespace vantor {
namespace {

using test::PathExists;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

class UtcZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// Once a read would run past the end, Ok turns false for good and every later read yields zero,
// even a read small enough to fit the bytes still left.
TEST(TVzLeCursor, ReadsLittleEndianAndFailsStickyPastTheEnd) {
  const uint8_t bytes[] = {0x50, 0x4B, 0x05, 0x06, 0x34, 0x12, 0xAA};
  TVzLeCursor c(bytes, sizeof bytes);
  // The seven bytes are read low byte first: 50 4B 05 06 become 0x06054B50 and 34 12 become
  // 0x1234, which leaves only the byte AA.
  EXPECT_EQ(c.U32(), 0x06054B50u);
  EXPECT_EQ(c.U16(), 0x1234u);
  EXPECT_TRUE(c.Ok());
  EXPECT_EQ(c.U16(), 0u);  // only one byte left: fails, yields zero
  EXPECT_FALSE(c.Ok());
  EXPECT_EQ(c.U8(), 0u);  // stays failed even though a byte would fit
  EXPECT_FALSE(c.Ok());
  // Remaining reports zero once the cursor has failed, although the byte AA was never consumed.
  EXPECT_EQ(c.Remaining(), 0u);

  TVzLeCursor d(bytes, sizeof bytes);
  EXPECT_EQ(d.Bytes(3), "PK\x05");
  // Three of the seven bytes are used, so four remain and a skip of five overruns; a skip fails
  // the cursor just as a short read does.
  d.Skip(5);
  EXPECT_FALSE(d.Ok());
  // A failed cursor gives an empty string from Bytes instead of the bytes still there.
  EXPECT_EQ(d.Bytes(1), "");
}

TEST(VzCp437ToUtf8, ConvertsTheHighHalfAndKeepsAscii) {
  struct Case {
    std::string oem, utf8;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"M\x81LLER.TXT", "M\xC3\xBCLLER.TXT"},      // u umlaut
      {"\x82T\x82.DAT", "\xC3\xA9T\xC3\xA9.DAT"},  // e acute
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xE2\x94\x9C\xE2\x95\x9D\xE2\x94\x9C\xC6\x92"
       "e"},
      {"\xE1", "\xC3\x9F"},      // sharp s
      {"\xFF", "\xC2\xA0"},      // no-break space
      {"\x9E", "\xE2\x82\xA7"},  // peseta sign
  };
  // Each byte of 0x80 and above is mapped on its own to a code page 437 character, and ASCII
  // passes through. Input that is already UTF-8 is not recognized: in the fourth case each of its
  // four high bytes becomes its own character, so the result is longer than the input.
  for (const Case& c : cases) EXPECT_EQ(VzCp437ToUtf8(c.oem), c.utf8) << c.oem;
}

TEST(VzNames, LastPartAndExtension) {
  EXPECT_EQ(VzLastNamePart("a/b\\c.txt", false), "c.txt");
  // The second argument makes a drive colon count as a separator too; without it the colon is an
  // ordinary character of the name.
  EXPECT_EQ(VzLastNamePart("C:x.txt", true), "x.txt");
  EXPECT_EQ(VzLastNamePart("C:x.txt", false), "C:x.txt");
  // A name that ends in a separator has an empty last part.
  EXPECT_EQ(VzLastNamePart("dir/", false), "");
  // Only the last name part is searched for a dot, so the dot in the directory a.b is ignored; the
  // extension comes back with its dot and in upper case.
  EXPECT_EQ(VzUpperExtension("/tmp/a.b/archive.Zip"), ".ZIP");
  EXPECT_EQ(VzUpperExtension("/tmp/a.b/archive"), "");
  EXPECT_EQ(VzUpperExtension("data.tar.gz"), ".GZ");
  // Only ASCII letters change; the two bytes of the UTF-8 character pass through untouched.
  EXPECT_EQ(VzUpperAscii("abc\xC3\xA4xyz"), "ABC\xC3\xA4XYZ");
  EXPECT_EQ(VzFormatNumber("Insert disk number %d of the spanned disk set", 3),
            "Insert disk number 3 of the spanned disk set");
}

TEST(VzDates, DosFieldsAndUnixSeconds) {
  // 2024-01-01 12:00:00 and 1980-01-01 00:00:00; odd seconds are stored halved.
  const TVzLocalTime a = VzDosDateTimeToLocal((0x5821u << 16) | 0x6000);
  EXPECT_EQ(a.Year, 2024);
  EXPECT_EQ(a.Month, 1);
  EXPECT_EQ(a.Day, 1);
  EXPECT_EQ(a.Hour, 12);
  // As above, the date sits in the high 16 bits and the time in the low 16; the time's seconds
  // field holds 31, the largest it can.
  const TVzLocalTime b = VzDosDateTimeToLocal((0x0021u << 16) | 0x001F);
  EXPECT_EQ(b.Year, 1980);
  EXPECT_EQ(b.Second, 62);  // 31 * 2: out of range, so the date is not applied

  struct Case {
    int64_t seconds;
    int y, mo, d, h, mi, s;
  } cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {1700000000, 2023, 11, 14, 22, 13, 20},
      {951782400, 2000, 2, 29, 0, 0, 0},  // leap day
      {86399, 1970, 1, 1, 23, 59, 59},
      {8589934591, 2242, 3, 16, 12, 56, 31},  // the largest 11-digit octal value
  };
  for (const Case& c : cases) {
    const TVzLocalTime t = VzUnixSecondsAsLocal(c.seconds);
    EXPECT_EQ(t.Year, c.y) << c.seconds;
    EXPECT_EQ(t.Month, c.mo) << c.seconds;
    EXPECT_EQ(t.Day, c.d) << c.seconds;
    EXPECT_EQ(t.Hour, c.h) << c.seconds;
    EXPECT_EQ(t.Minute, c.mi) << c.seconds;
    EXPECT_EQ(t.Second, c.s) << c.seconds;
  }
}

// UtcZone pins the zone so these seconds give the same wall clock on any host. The date is written
// day.month.year, and the clock part is left out only when it is exactly 00:00:00: one second past
// midnight brings it back.
TEST_F(UtcZone, LogTimeLeavesOutExactMidnight) {
  EXPECT_EQ(VzFormatLogTime(1734167103), "14.12.2024 09:05:03");
  EXPECT_EQ(VzFormatLogTime(1734134400), "14.12.2024");
  EXPECT_EQ(VzFormatLogTime(1734134401), "14.12.2024 00:00:01");
}

TEST_F(UtcZone, FileTimeAndReadOnly) {
  TempDir dir;
  const std::string path = dir / "f";
  WriteFileBytes(path, "x");
  TVzFileStream f(path, TVzFileStream::Mode::fmOpenReadWrite);
  // The fixture matters here: the local-time fields are turned back into a file time, and the
  // st_mtime of 0 checked below holds only while local time is UTC.
  EXPECT_TRUE(VzSetFileTime(f.Handle(), VzUnixSecondsAsLocal(1700000000)));
  EXPECT_FALSE(VzSetFileTime(f.Handle(), VzDosDateTimeToLocal(0)));  // month 0: not a date
  EXPECT_TRUE(VzSetFileTime(f.Handle(), VzUnixSecondsAsLocal(0)));
  EXPECT_TRUE(VzSetReadOnly(f.Handle(), true));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 0);
  // All write bits, for owner, group and others, are cleared.
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

// Every behaviour of the output file holds with unnamed files and with the named fallback.
class OutputFile : public ::testing::TestWithParam<bool> {
 protected:
  // UnnamedTemporaries returns an assignable static setting shared by every TVzOutputFile, so it
  // is saved here and put back in TearDown to keep one parameter from leaking into later tests.
  void SetUp() override {
    saved_ = TVzOutputFile::UnnamedTemporaries();
    TVzOutputFile::UnnamedTemporaries() = GetParam();
  }
  void TearDown() override { TVzOutputFile::UnnamedTemporaries() = saved_; }

 private:
  bool saved_ = true;
};

INSTANTIATE_TEST_SUITE_P(TVzOutputFile, OutputFile, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(OutputFile, AppearsOnlyOnCommit) {
  TempDir dir;
  const std::string target = dir / "member.txt";
  WriteFileBytes(target, "older file");
  {
    TVzOutputFile out(target);
    out.WriteBuffer("new", 3);
    EXPECT_EQ(out.Position(), 3);
    // While the output is open, writes go somewhere other than the target, which still holds its
    // old text.
    EXPECT_EQ(ReadFileBytes(target), "older file");
  }  // dropped without commit
  EXPECT_EQ(ReadFileBytes(target), "older file");
  // Dropping the object without Commit leaves no temporary file behind in either mode.
  EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"member.txt"});

  {
    TVzOutputFile out(target);
    std::string big(700 * 1024, 'b');  // more than the buffer, written in pieces
    out.WriteBuffer("head", 4);
    out.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
    out.WriteBuffer("tail", 4);
    out.Commit();
  }
  const std::string written = ReadFileBytes(target);
  // 4 + 716800 + 4 = 716808 bytes: every piece arrived, in order, across several buffer flushes.
  EXPECT_EQ(written.size(), 700u * 1024 + 8);
  EXPECT_EQ(written.substr(0, 4), "head");
  EXPECT_EQ(written.substr(written.size() - 4), "tail");
  EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"member.txt"});
}

TEST_P(OutputFile, KilledWriterLeavesNothingBehind) {
  TempDir dir;
  WriteFileBytes(dir / "member.bin", "older file");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The writer runs in a child process so it can be killed with SIGKILL, which runs no destructor
  // and gives the output file no chance to clean up.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TVzOutputFile out(dir / "member.bin");
    const std::string block(1 << 20, 'k');
    // Eight blocks of 1 MiB exceed the write buffer, so most of the data reaches the temporary
    // file even before Flush sends the rest.
    for (int i = 0; i < 8; ++i) out.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
    out.Flush();
    char c = 'w';
    // _exit leaves without running the test framework's exit handling, which the child inherited
    // through fork.
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    for (;;) ::pause();  // killed in the middle of its member
  }
  ::close(ready[1]);
  char c = 0;
  // Blocking on the pipe makes the kill land only after all eight megabytes are flushed, while the
  // output is still uncommitted.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Confirms the child died from the signal rather than exiting early through _exit.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFileBytes(dir / "member.bin"), "older file");
  // Without unnamed files the killed writer's temporary file is cleared by the next run
  // before it writes into the directory.
  if (!GetParam()) {
    // In named mode the killed writer's temporary file stays next to the target, so the directory
    // shows two entries.
    EXPECT_EQ(test::ListDir(dir.Path()).size(), 2u);
    // Only constructing an output file in that directory removes the leftover; nothing is written
    // or committed, so other.bin never appears.
    TVzOutputFile next(dir / "other.bin");
  }
  EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"member.bin"});
}

TEST_P(OutputFile, ReplacementKeepsTheModeOfTheFileItReplaces) {
  TempDir dir;
  // A fixed umask makes the mode of a new file predictable: 0666 with 022 masked off gives 0644,
  // the last case.
  const mode_t mask = ::umask(022);
  struct Case {
    const char* what;
    int existing;  // -1: no file yet
    mode_t expected;
  } cases[] = {
      {"private file", 0600, 0600}, {"group readable", 0640, 0640},
      {"executable", 0755, 0755},   {"set-id bits are not carried over", 06755, 0755},
      {"new file", -1, 0644},
  };
  for (const Case& c : cases) {
    const std::string target = dir / "f";
    ::unlink(target.c_str());
    if (c.existing >= 0) {
      WriteFileBytes(target, "old");
      ::chmod(target.c_str(), static_cast<mode_t>(c.existing));
    }
    TVzOutputFile out(target);
    out.WriteBuffer("new", 3);
    out.Commit();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // Masking with 07777 keeps the set-id bits in the comparison, so the fourth case proves they
    // are dropped: 06755 becomes 0755.
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
    EXPECT_EQ(ReadFileBytes(target), "new") << c.what;
  }
  ::umask(mask);
}

TEST_P(OutputFile, ReplacesALinkNeverWhatItPointsTo) {
  TempDir dir, outside;
  WriteFileBytes(outside / "victim", "outside the directory");
  // The name inside dir is a symbolic link to a file in another directory.
  ASSERT_EQ(::symlink((outside / "victim").c_str(), (dir / "vantor.nfo").c_str()), 0);
  TVzOutputFile out(dir / "vantor.nfo");
  out.WriteBuffer("log", 3);
  out.Commit();
  EXPECT_EQ(ReadFileBytes(outside / "victim"), "outside the directory");
  struct stat st {};
  // lstat does not follow links, so a regular file here means the link itself was replaced, while
  // the file it pointed to kept its text.
  ASSERT_EQ(::lstat((dir / "vantor.nfo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(dir / "vantor.nfo"), "log");
}

TEST(TVzOutputFile, RefusesReadOnlyFilesAndDirectories) {
  TempDir dir;
  const std::string locked = dir / "locked.txt";
  WriteFileBytes(locked, "keep");
  ::chmod(locked.c_str(), 0444);
  // The read-only target is refused when the object is built, before anything is written, and its
  // content stays.
  EXPECT_THROW(TVzOutputFile{locked}, EFCreateError);
  EXPECT_EQ(ReadFileBytes(locked), "keep");
  EXPECT_THROW(TVzOutputFile{dir.Path()}, EFCreateError);
  // A missing parent directory is not created; the constructor throws instead.
  EXPECT_THROW(TVzOutputFile{dir / "missing/x"}, EFCreateError);
}

TEST(VzForceDirectories, CreatesEveryLevel) {
  TempDir dir;
  EXPECT_TRUE(VzForceDirectories(dir / "a/b/c"));
  EXPECT_TRUE(VzDirectoryExists(dir / "a/b/c"));
  WriteFileBytes(dir / "file", "");
  // A regular file in the path stops the creation and the call returns false.
  EXPECT_FALSE(VzForceDirectories(dir / "file/sub"));
  EXPECT_TRUE(VzFileExists(dir / "file"));
  // VzFileExists is false for a directory, unlike VzDirectoryExists.
  EXPECT_FALSE(VzFileExists(dir / "a"));
}

}  // namespace
}  // namespace vantor
