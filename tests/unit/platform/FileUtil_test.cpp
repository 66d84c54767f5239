// File helpers: clearing the temporary files of killed processes.
#include "platform/sys/FileUtil.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ArchiveKit.h"

namespace vantor::sys {
namespace {

using test::ListDir;
using test::TempDir;
using test::WriteFileBytes;

// A process id that is certainly gone: a child that ended and was reaped.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(RemoveStaleTemporaries, RemovesOnlyFilesOfGoneProcesses) {
  TempDir dir;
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

  EXPECT_EQ(RemoveStaleTemporaries(dir.Path()), 2);
  std::vector<std::string> expected = kept;
  expected.push_back(".vz" + gone + "-3.part");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(dir.Path()), expected);
  EXPECT_EQ(RemoveStaleTemporaries(dir / "missing"), 0);
}

TEST(RemoveStaleTemporaries, NamesOfThisProcessAreRecognised) {
  TempDir dir;
  const std::string path = TemporaryPath(dir.Path());
  EXPECT_EQ(path.rfind(dir.Path() + "/.vz" + std::to_string(::getpid()) + "-", 0), 0u);
  EXPECT_NE(TemporaryPath(dir.Path()), path);
}

}  // namespace
}  // namespace vantor::sys
