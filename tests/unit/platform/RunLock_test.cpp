// One run per directory: a second lock on the same directory is busy until the first is gone,
// also from another process; a directory that cannot be locked never makes a run wait or stop.
#include "platform/process/RunLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "support/ArchiveKit.h"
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

// Whether another holder could take the lock on dir right now (without waiting).
bool Free(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST(RunLock, AWaitingHolderWaitsForTheFirstAndAddsNoFile) {
  testkit::TScratchDir dir;
  {
    TRunLock lock(dir.Dir(), true);
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(Free(dir.Dir()));
    EXPECT_TRUE(test::ListDir(dir.Dir()).empty());
  }
  EXPECT_TRUE(Free(dir.Dir()));

  // A second job (started before the first takes the lock, so that it shares none of its
  // descriptors) waits for the first one.
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = 0;
    if (::read(go[0], &c, 1) != 1) ::_exit(1);
    TRunLock second(dir.Dir(), true);
    c = second.Held() ? 'y' : 'n';
    ::_exit(::write(done[1], &c, 1) == 1 ? 0 : 1);
  }
  ::close(done[1]);
  auto lock = std::make_unique<TRunLock>(dir.Dir(), true);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::fcntl(done[0], F_SETFL, O_NONBLOCK);
  char c = 0;
  ::usleep(100 * 1000);
  EXPECT_EQ(::read(done[0], &c, 1), -1);  // still waiting while the first holds it
  lock.reset();
  ::fcntl(done[0], F_SETFL, 0);
  ASSERT_EQ(::read(done[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {go[0], go[1], done[0]}) ::close(fd);

  TRunLock none(dir / "missing", true);
  EXPECT_FALSE(none.Held());
}

}  // namespace
}  // namespace vantor::process
