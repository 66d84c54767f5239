// The output file that only appears on commit: buffering, killed writers, modes, links,
// times and attributes.
#include "platform/sys/OutputFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/sys/FileUtil.h"
#include "support/ArchiveKit.h"

namespace vantor::sys {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;
using testkit::TScratchDir;

// Sets TZ for its lifetime.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

class UtcZone : public ::testing::Test {
 private:
  ScopedZone zone_{"UTC"};
};

TEST_F(UtcZone, TimeAndReadOnlyReachTheCommittedFile) {
  TScratchDir dir;
  const std::string path = dir / "f";
  TOutputFile out(path);
  out.WriteBuffer("x", 1);
  EXPECT_TRUE(out.SetTime({2023, 11, 14, 22, 13, 20}));
  EXPECT_FALSE(out.SetTime({1980, 0, 0, 0, 0, 0}));  // month 0: not a date
  EXPECT_FALSE(out.SetTime({2024, 2, 3, 24, 0, 0}));
  EXPECT_TRUE(out.SetTime({1970, 1, 1, 0, 0, 0}));
  EXPECT_TRUE(out.SetReadOnly(true));
  out.Commit();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(ReadFileBytes(path), "x");
}

// Local times in a zone with summer time, one file after the other as members come: files
// of the same hour, the hours at both changes of the clock, and a change of the zone.
TEST(TOutputFile, LocalTimesAroundClockChanges) {
  if (::access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0)
    GTEST_SKIP() << "no zone data for Europe/Berlin";
  struct Case {
    const char* zone;
    TLocalTime local;
    TLocalTime utc;
  };
  const Case cases[] = {
      {"Europe/Berlin", {2024, 1, 15, 12, 34, 56}, {2024, 1, 15, 11, 34, 56}},
      {"Europe/Berlin", {2024, 7, 1, 12, 0, 0}, {2024, 7, 1, 10, 0, 0}},
      {"Europe/Berlin", {2024, 7, 1, 12, 34, 56}, {2024, 7, 1, 10, 34, 56}},
      {"Europe/Berlin", {2024, 7, 1, 12, 59, 59}, {2024, 7, 1, 10, 59, 59}},
      {"Europe/Berlin", {2024, 3, 31, 1, 0, 0}, {2024, 3, 31, 0, 0, 0}},
      {"Europe/Berlin", {2024, 3, 31, 1, 59, 59}, {2024, 3, 31, 0, 59, 59}},
      {"Europe/Berlin", {2024, 3, 31, 3, 0, 0}, {2024, 3, 31, 1, 0, 0}},
      {"Europe/Berlin", {2024, 3, 31, 3, 30, 15}, {2024, 3, 31, 1, 30, 15}},
      {"Europe/Berlin", {2024, 10, 27, 1, 30, 0}, {2024, 10, 26, 23, 30, 0}},
      {"Europe/Berlin", {2024, 10, 27, 3, 0, 0}, {2024, 10, 27, 2, 0, 0}},
      {"Europe/Berlin", {2024, 10, 27, 3, 45, 0}, {2024, 10, 27, 2, 45, 0}},
      {"UTC", {2024, 10, 27, 3, 45, 0}, {2024, 10, 27, 3, 45, 0}},
      {"Europe/Berlin", {2024, 10, 27, 3, 45, 0}, {2024, 10, 27, 2, 45, 0}},
  };
  TScratchDir dir;
  for (const Case& c : cases) {
    ScopedZone zone(c.zone);
    const std::string path = dir / "f";
    TOutputFile out(path);
    ASSERT_TRUE(out.SetTime(c.local));
    out.Commit();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    std::tm utc{};
    utc.tm_year = c.utc.Year - 1900;
    utc.tm_mon = c.utc.Month - 1;
    utc.tm_mday = c.utc.Day;
    utc.tm_hour = c.utc.Hour;
    utc.tm_min = c.utc.Minute;
    utc.tm_sec = c.utc.Second;
    EXPECT_EQ(st.st_mtime, ::timegm(&utc))
        << c.zone << " " << c.local.Year << "-" << c.local.Month << "-" << c.local.Day << " "
        << c.local.Hour << ":" << c.local.Minute << ":" << c.local.Second;
  }
}

// Every behaviour of the output file holds with unnamed files and with the named fallback.
class OutputFile : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    saved_ = TOutputFile::UnnamedTemporaries();
    TOutputFile::UnnamedTemporaries() = GetParam();
  }
  void TearDown() override { TOutputFile::UnnamedTemporaries() = saved_; }

 private:
  bool saved_ = true;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, OutputFile, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(OutputFile, AppearsOnlyOnCommit) {
  TScratchDir dir;
  const std::string target = dir / "member.txt";
  WriteFileBytes(target, "older file");
  {
    TOutputFile out(target);
    out.WriteBuffer("new", 3);
    EXPECT_EQ(out.Position(), 3);
    EXPECT_EQ(ReadFileBytes(target), "older file");
  }  // dropped without commit
  EXPECT_EQ(ReadFileBytes(target), "older file");
  EXPECT_EQ(test::ListDir(dir.Dir()), std::vector<std::string>{"member.txt"});

  {
    TOutputFile out(target);
    std::string big(700 * 1024, 'b');  // more than the buffer, written in pieces
    out.WriteBuffer("head", 4);
    out.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
    out.WriteBuffer("tail", 4);
    out.Commit();
  }
  const std::string written = ReadFileBytes(target);
  EXPECT_EQ(written.size(), 700u * 1024 + 8);
  EXPECT_EQ(written.substr(0, 4), "head");
  EXPECT_EQ(written.substr(written.size() - 4), "tail");
  EXPECT_EQ(test::ListDir(dir.Dir()), std::vector<std::string>{"member.txt"});
}

TEST_P(OutputFile, KilledWriterLeavesNothingBehind) {
  TScratchDir dir;
  WriteFileBytes(dir / "member.bin", "older file");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TOutputFile out(dir / "member.bin");
    const std::string block(1 << 20, 'k');
    for (int i = 0; i < 8; ++i) out.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
    out.Flush();
    char c = 'w';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    for (;;) ::pause();  // killed in the middle of its member
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFileBytes(dir / "member.bin"), "older file");
  // Without unnamed files the killed writer's temporary file is cleared by the next run
  // before it writes into the directory.
  if (!GetParam()) {
    EXPECT_EQ(test::ListDir(dir.Dir()).size(), 2u);
    TOutputFile next(dir / "other.bin");
  }
  EXPECT_EQ(test::ListDir(dir.Dir()), std::vector<std::string>{"member.bin"});
}

TEST_P(OutputFile, ReplacementKeepsTheModeOfTheFileItReplaces) {
  TScratchDir dir;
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
    TOutputFile out(target);
    out.WriteBuffer("new", 3);
    out.Commit();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
    EXPECT_EQ(ReadFileBytes(target), "new") << c.what;
  }
  ::umask(mask);
}

TEST_P(OutputFile, ReplacesALinkNeverWhatItPointsTo) {
  TScratchDir dir, outside;
  WriteFileBytes(outside / "victim", "outside the directory");
  ASSERT_EQ(::symlink((outside / "victim").c_str(), (dir / "vantor.nfo").c_str()), 0);
  TOutputFile out(dir / "vantor.nfo");
  out.WriteBuffer("log", 3);
  out.Commit();
  EXPECT_EQ(ReadFileBytes(outside / "victim"), "outside the directory");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "vantor.nfo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(dir / "vantor.nfo"), "log");
}

// A caller that saw nothing at the target (PathKind: missing) spares the file its own look.
// That may be a link to nothing, which is replaced and never written through, and a file
// may appear there before the commit: it stays whole until the new file is complete.
TEST_P(OutputFile, TargetSeenMissing) {
  TScratchDir dir, outside;
  const std::string link = dir / "dangling";
  ASSERT_EQ(::symlink((outside / "absent").c_str(), link.c_str()), 0);
  ASSERT_EQ(PathKind(link), TPathKind::pkMissing);
  {
    TOutputFile out(link, true);
    out.WriteBuffer("new", 3);
    out.Commit();
  }
  EXPECT_EQ(test::ListDir(outside.Dir()), std::vector<std::string>{});
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(link), "new");

  const std::string late = dir / "late";
  TOutputFile out(late, true);
  WriteFileBytes(late, "appeared meanwhile");
  out.WriteBuffer("new", 3);
  out.Flush();
  EXPECT_EQ(ReadFileBytes(late), "appeared meanwhile");
  out.Commit();
  EXPECT_EQ(ReadFileBytes(late), "new");
  EXPECT_EQ(test::ListDir(dir.Dir()), (std::vector<std::string>{"dangling", "late"}));
}

TEST(TOutputFile, RefusesReadOnlyFilesAndDirectories) {
  TScratchDir dir;
  const std::string locked = dir / "locked.txt";
  WriteFileBytes(locked, "keep");
  ::chmod(locked.c_str(), 0444);
  EXPECT_THROW(TOutputFile{locked}, EFCreateError);
  EXPECT_EQ(ReadFileBytes(locked), "keep");
  EXPECT_THROW(TOutputFile{dir.Dir()}, EFCreateError);
  EXPECT_THROW(TOutputFile{dir / "missing/x"}, EFCreateError);
}

}  // namespace
}  // namespace vantor::sys
