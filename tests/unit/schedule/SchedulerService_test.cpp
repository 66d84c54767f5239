// The cron daemon as the scheduler service: a process named "cron" or "crond" in the process
// table counts as running.
#include "platform/scheduler/posix/SchedulerService.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/scheduler/SchedulerService.h"
#include "support/UpdateTestKit.h"

namespace vantor::scheduler {
namespace {

// Only entries named by a process number count, and the name must match exactly: "crontab" in 77
// and "cron" under "self" leave the check false, and "crond" under 4242 makes it true. A process
// directory that does not exist reads as not running.
TEST(CronDaemonRunning, LooksForTheNamesInTheProcessTable) {
  testkit::TScratchDir proc;
  testkit::WriteFile(proc.Make("1/comm"), "init\n");
  testkit::WriteFile(proc.Make("self/comm"), "cron\n");  // not a process number
  testkit::WriteFile(proc.Make("77/comm"), "crontab\n");
  EXPECT_FALSE(CronDaemonRunning(proc.Path()));
  testkit::WriteFile(proc.Make("4242/comm"), "crond\n");
  EXPECT_TRUE(CronDaemonRunning(proc.Path()));
  EXPECT_FALSE(CronDaemonRunning(proc.Path() + "missing"));
}

// A copy of /bin/sleep named cron runs for 30 seconds. The check is polled up to 200 times, 10 ms
// apart (about two seconds), because the child may not yet show in the process table right after
// fork.
TEST(SchedulerServiceRunning, FindsARealProcessNamedCron) {
  testkit::TScratchDir dir;
  const std::string cron = dir.Make("cron");
  testkit::WriteFile(cron, testkit::ReadFile("/bin/sleep"));
  chmod(cron.c_str(), 0755);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(cron.c_str(), "cron", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool found = false;
  for (int i = 0; i < 200 && !found; ++i) {
    found = SchedulerServiceRunning();
    if (!found) usleep(10000);
  }
  // The child is killed and reaped before the expectation, so a failed check leaves no stray
  // process behind.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vantor::scheduler
