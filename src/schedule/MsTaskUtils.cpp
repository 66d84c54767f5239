/*
 * Makes sure the scheduler service runs through a replaceable host object kept in a function-local
 * shared pointer. The default host forwards to the platform's service functions and is only
 * created on the first StartScheduler that finds no host installed.
 */
#include "schedule/MsTaskUtils.h"

#include "platform/scheduler/SchedulerService.h"

namespace vantor {

namespace {

class TSystemServiceHost : public ISchedulerServiceHost {
 public:
  bool DaemonRunning() override { return scheduler::SchedulerServiceRunning(); }
  std::string InstalledDaemon() override { return scheduler::InstalledSchedulerService(); }
  uint32_t StartDaemon(const std::string& serviceName) override {
    return scheduler::StartSchedulerService(serviceName);
  }
};

std::shared_ptr<ISchedulerServiceHost>& Host() {
  static std::shared_ptr<ISchedulerServiceHost> host;
  return host;
}

}  // namespace

void SetSchedulerServiceHost(std::shared_ptr<ISchedulerServiceHost> host) {
  // Passing null empties the slot, so the next StartScheduler creates the system host again.
  Host() = std::move(host);
}

uint32_t StartScheduler() {
  if (!Host()) Host() = std::make_shared<TSystemServiceHost>();
  ISchedulerServiceHost& host = *Host();
  // The steps run in order and stop early: when the service already runs, nothing is looked up or
  // started, and when no service is installed, nothing is started.
  if (host.DaemonRunning()) return 0;
  const std::string daemon = host.InstalledDaemon();
  if (daemon.empty()) return ERROR_SERVICE_DOES_NOT_EXIST;
  return host.StartDaemon(daemon);
}

}  // namespace vantor
