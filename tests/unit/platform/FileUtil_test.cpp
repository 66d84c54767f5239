// File helpers: clearing the temporary files of killed processes, directory creation and
// files written piece by piece that replace an earlier file only when complete.
#include "platform/sys/FileUtil.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/ArchiveKit.h"

namespace vantor::sys {
namespace {

using test::ListDir;
using test::ReadFileBytes;
using test::WriteFileBytes;
using testkit::TScratchDir;

// A process id that is certainly gone: a child that ended and was reaped.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(RemoveStaleTemporaries, RemovesOnlyFilesOfGoneProcesses) {
  TScratchDir dir;
  const std::string gone = std::to_string(GonePid());
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> kept = {
      ".vz" + self + "-0.part",     // this process is still writing
      ".vz1-0.part",                // init runs (or belongs to someone else)
      ".vz" + gone + "-0.partial",  // not one of ours
      ".vzabc-0.part",
      ".vz-1.part",
      ".vz12-.part",
      "member.txt",
      ".vz" + gone + "-x.part",
  };
  for (const auto& name : kept) WriteFileBytes(dir / name, "x");
  WriteFileBytes(dir / (".vz" + gone + "-0.part"), "left by a killed run");
  WriteFileBytes(dir / (".vz" + gone + "-17.part"), "left by a killed run");
  ASSERT_EQ(::mkdir((dir / (".vz" + gone + "-3.part")).c_str(), 0755), 0);  // not a file

  EXPECT_EQ(RemoveStaleTemporaries(dir.Dir()), 2);
  std::vector<std::string> expected = kept;
  expected.push_back(".vz" + gone + "-3.part");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(dir.Dir()), expected);
  EXPECT_EQ(RemoveStaleTemporaries(dir / "missing"), 0);
}

TEST(RemoveStaleTemporaries, NamesOfThisProcessAreRecognised) {
  TScratchDir dir;
  const std::string path = TemporaryPath(dir.Dir());
  EXPECT_EQ(path.rfind(dir.Dir() + "/.vz" + std::to_string(::getpid()) + "-", 0), 0u);
  EXPECT_NE(TemporaryPath(dir.Dir()), path);
}

TEST(ForceDirectories, CreatesEveryLevel) {
  TScratchDir dir;
  EXPECT_TRUE(ForceDirectories(dir / "a/b/c"));
  EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
  WriteFileBytes(dir / "file", "");
  EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
  EXPECT_TRUE(FileExists(dir / "file"));
  EXPECT_FALSE(FileExists(dir / "a"));
}

TEST(PathKind, FollowsLinksAndTellsMissingFromUnknown) {
  TScratchDir dir;
  WriteFileBytes(dir / "file", "");
  ASSERT_TRUE(ForceDirectories(dir / "sub"));
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "to-file").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "to-sub").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "to-nothing").c_str()), 0);
  const std::pair<std::string, TPathKind> cases[] = {
      {dir / "file", TPathKind::pkFile},
      {dir / "sub", TPathKind::pkDirectory},
      {dir / "gone", TPathKind::pkMissing},
      {dir / "gone/deeper", TPathKind::pkMissing},
      {dir / "to-file", TPathKind::pkFile},
      {dir / "to-sub", TPathKind::pkDirectory},
      {dir / "to-nothing", TPathKind::pkMissing},
      {dir / "file/below", TPathKind::pkUnknown},
      {"", TPathKind::pkUnknown},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(PathKind(path), kind) << path;
}

// Pieces of every size (gathered ones, ones larger than a gathered write) arrive in order,
// and nothing of them is visible before Commit.
TEST(TReplacingFile, KeepsThePiecesInOrderAndAppearsOnlyOnCommit) {
  TScratchDir dir;
  const std::string path = dir / "archive.zip";
  WriteFileBytes(path, "earlier download");
  std::string expected;
  {
    TReplacingFile file(path);
    const size_t sizes[] = {5, 100 * 1024, 200 * 1024, 300 * 1024, 7, 256 * 1024, 1};
    char fill = 'a';
    for (const size_t size : sizes) {
      const std::string piece(size, fill++);
      file.Write(piece.data(), piece.size());
      expected += piece;
    }
    EXPECT_EQ(ReadFileBytes(path), "earlier download");
  }  // dropped without commit
  EXPECT_EQ(ReadFileBytes(path), "earlier download");
  EXPECT_EQ(ListDir(dir.Dir()), std::vector<std::string>{"archive.zip"});
  {
    TReplacingFile file(path);
    for (size_t at = 0; at < expected.size(); at += 70000) {
      const size_t n = std::min<size_t>(70000, expected.size() - at);
      file.Write(expected.data() + at, n);
    }
    file.Commit();
  }
  EXPECT_EQ(ReadFileBytes(path), expected);
  WriteFileReplacing(path, {'o', 'k'});
  EXPECT_EQ(ReadFileBytes(path), "ok");
  EXPECT_EQ(ListDir(dir.Dir()), std::vector<std::string>{"archive.zip"});
}

}  // namespace
}  // namespace vantor::sys
