// The system's file services: whole files read back byte for byte, appends from several
// processes at once that never interleave, the size of regular files only, and the local day
// of a file's last change.
#include "platform/sys/Files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/UpdateTestKit.h"

namespace vantor::sys {
namespace {

using testkit::TScratchDir;

// Bytes 0..255 repeated up to n: zero bytes, line ends and every high byte, over several reads.
std::string Pattern(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i * 7 % 256);
  return text;
}

TEST(ReadFile, ReadsEveryByteOrFailsWithTheSystemsText) {
  TScratchDir dir;
  struct Case {
    const char* Name;
    std::string Contents;
  };
  const Case cases[] = {
      {"empty.txt", ""},
      {"line.txt", "c:\\data\r\nsecond\n"},
      {"binary.bin", Pattern(65536 * 3 + 17)},  // more than one read's buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testkit::WriteFile(dir.Path() + c.Name, c.Contents);
    std::string contents = "left over";
    std::string error;
    ASSERT_TRUE(ReadFile(dir.Path() + c.Name, contents, &error));
    EXPECT_EQ(contents, c.Contents);
    EXPECT_EQ(error, "");
  }

  const std::string failing[] = {dir.Path() + "missing.txt", dir.Path() + "missing/x.txt",
                                 dir.MakeDir("folder")};
  for (const std::string& path : failing) {
    SCOPED_TRACE(path);
    std::string contents = "left over", error;
    EXPECT_FALSE(ReadFile(path, contents, &error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(ReadFile(path, contents));  // without asking for the text
  }
  std::string contents, error;
  ASSERT_FALSE(ReadFile(dir.Path() + "missing.txt", contents, &error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST(AppendToFile, CreatesThenAppendsAndRefusesWhatItCannotOpen) {
  TScratchDir dir;
  const std::string path = dir.Path() + "log.jsonl";
  EXPECT_TRUE(AppendToFile(path, "one\n"));
  EXPECT_TRUE(AppendToFile(path, ""));
  EXPECT_TRUE(AppendToFile(path, std::string("two\0three\n", 10)));
  EXPECT_EQ(testkit::ReadFile(path), std::string("one\ntwo\0three\n", 14));

  EXPECT_FALSE(AppendToFile(dir.Path() + "missing/log.jsonl", "x\n"));
  EXPECT_FALSE(AppendToFile(dir.MakeDir("folder"), "x\n"));
}

TEST(AppendToFile, TextsOfSeveralProcessesNeverInterleave) {
  TScratchDir dir;
  const std::string path = dir.Path() + "log.jsonl";
  constexpr int kWriters = 4, kLines = 200;
  // Lines long enough that a write split in two would show.
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string line = std::string(3000, static_cast<char>('a' + w)) + "\n";
      bool ok = true;
      for (int i = 0; i < kLines; ++i) ok = AppendToFile(path, line) && ok;
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::map<char, int> linesOf;
  const std::string text = testkit::ReadFile(path);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(pos, end - pos);
    ASSERT_EQ(line, std::string(3000, line[0])) << "line at " << pos << " is mixed";
    ++linesOf[line[0]];
    pos = end + 1;
  }
  EXPECT_EQ(linesOf,
            (std::map<char, int>{{'a', kLines}, {'b', kLines}, {'c', kLines}, {'d', kLines}}));
}

TEST(RegularFileSize, SizeOfARegularFileOnly) {
  TScratchDir dir;
  testkit::WriteFile(dir.Path() + "empty.zip", "");
  testkit::WriteFile(dir.Path() + "data.zip", Pattern(70000));
  ASSERT_EQ(::symlink((dir.Path() + "data.zip").c_str(), (dir.Path() + "link.zip").c_str()), 0);
  ASSERT_EQ(::symlink((dir.Path() + "gone.zip").c_str(), (dir.Path() + "dangling.zip").c_str()), 0);
  struct Case {
    std::string Path;
    std::optional<int64_t> Size;
  };
  const Case cases[] = {
      {dir.Path() + "empty.zip", 0},
      {dir.Path() + "data.zip", 70000},
      {dir.Path() + "link.zip", 70000},  // the file a link names
      {dir.Path() + "dangling.zip", std::nullopt},
      {dir.Path() + "missing.zip", std::nullopt},
      {dir.MakeDir("folder.zip"), std::nullopt},
      {"/dev/null", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RegularFileSize(c.Path), c.Size) << c.Path;
}

TEST(FileModifiedTime, LocalTimeOfTheLastChange) {
  TScratchDir dir;
  const std::string file = dir.Path() + "param.exe";
  testkit::WriteFile(file, "x");
  struct Day {
    int Year, Month, Day;
  };
  const Day days[] = {{2008, 1, 10}, {2024, 2, 29}, {1999, 12, 31}, {2038, 1, 20}, {1970, 1, 2}};
  for (const Day& day : days) {
    SCOPED_TRACE(std::to_string(day.Year) + "-" + std::to_string(day.Month) + "-" +
                 std::to_string(day.Day));
    testkit::SetFileDay(file, day.Day, day.Month, day.Year);  // at noon, local time
    const std::optional<TLocalTime> changed = FileModifiedTime(file);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->Year, day.Year);
    EXPECT_EQ(changed->Month, day.Month);
    EXPECT_EQ(changed->Day, day.Day);
    EXPECT_EQ(changed->Hour, 12);
    EXPECT_EQ(changed->Minute, 0);
  }
  for (const std::string& path : {dir.Path() + "missing.exe", dir.MakeDir("folder"), std::string()})
    EXPECT_FALSE(FileModifiedTime(path).has_value()) << path;
}

}  // namespace
}  // namespace vantor::sys
