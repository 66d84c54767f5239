// Starting the scheduler service: a running service is enough, otherwise the installed one is
// started by its name, and a system without one reports that the service does not exist.
#include "schedule/MsTaskUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace vantor
