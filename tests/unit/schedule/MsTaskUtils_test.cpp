// Starting the scheduler service: a running cron daemon is enough, otherwise the service
// command starts it, and a system without cron reports that the service does not exist.
#include "schedule/MsTaskUtils.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/UpdateTestKit.h"

namespace vantor {
namespace {

class FakeHost : public ISchedulerServiceHost {
 public:
  bool Running = false;
  std::string Installed = "cron";
  uint32_t StartResult = 0;
  std::vector<std::string> Started;
  bool DaemonRunning() override { return Running; }
  std::string InstalledDaemon() override { return Installed; }
  uint32_t StartDaemon(const std::string& name) override {
    Started.push_back(name);
    return StartResult;
  }
};

class StartSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSchedulerServiceHost(host_); }
  void TearDown() override { SetSchedulerServiceHost(nullptr); }
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
};

TEST_F(StartSchedulerTest, ARunningDaemonIsNotStartedAgain) {
  host_->Running = true;
  EXPECT_EQ(StartScheduler(), 0u);
  EXPECT_TRUE(host_->Started.empty());
}

TEST_F(StartSchedulerTest, AStoppedDaemonIsStartedByItsServiceName) {
  host_->Installed = "crond";
  EXPECT_EQ(StartScheduler(), 0u);
  EXPECT_EQ(host_->Started, std::vector<std::string>{"crond"});
  host_->StartResult = 5;
  EXPECT_EQ(StartScheduler(), 5u);
}

TEST_F(StartSchedulerTest, NoDaemonInstalledMeansNoService) {
  host_->Installed.clear();
  EXPECT_EQ(StartScheduler(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_TRUE(host_->Started.empty());
}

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

TEST(CronDaemonRunning, FindsARealProcessNamedCron) {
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
    found = CronDaemonRunning();
    if (!found) usleep(10000);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vantor
