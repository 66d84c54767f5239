// One run per directory: a second lock on the same directory is busy until the first is gone,
// also from another process; a directory that cannot be locked never makes a run wait or stop.
#include "platform/process/RunLock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "support/UpdateTestKit.h"

namespace vantor::process {
namespace {

TEST(RunLock, ASecondHolderIsBusyUntilTheFirstLetsGo) {
  testkit::TScratchDir dir;
  const std::string a = dir.MakeDir("a");
  const std::string b = dir.MakeDir("b");
  auto first = std::make_unique<TRunLock>(a);
  EXPECT_FALSE(first->Busy());
  EXPECT_TRUE(TRunLock(a).Busy());
  EXPECT_FALSE(TRunLock(b).Busy()) << "another directory is another run";

  // Another process sees the lock too.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(TRunLock(a).Busy() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  first.reset();
  EXPECT_FALSE(TRunLock(a).Busy());
}

TEST(RunLock, ADirectoryThatCannotBeOpenedIsNotBusy) {
  testkit::TScratchDir dir;
  EXPECT_FALSE(TRunLock(dir.Path() + "missing").Busy());
  const std::string file = dir.Make("file");
  testkit::WriteFile(file, "x");
  EXPECT_FALSE(TRunLock(file).Busy());
}

}  // namespace
}  // namespace vantor::process
