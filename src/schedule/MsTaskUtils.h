// Makes sure that the scheduler runs before the program talks to it: a running scheduler
// service is enough, otherwise the installed one is started (platform/scheduler/
// SchedulerService.h: the cron daemon, or the Windows Task Scheduler).  Nothing waits until a
// freshly started service is ready.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vantor {

inline constexpr uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;

// 0 when the scheduler was found running or its start was accepted; otherwise the error code
// of the step that failed: ERROR_SERVICE_DOES_NOT_EXIST when no scheduler service is
// installed, the exit status of a service command that refused the start, or the system's
// error code when the start could not be asked at all.
uint32_t StartScheduler();

// What StartScheduler asks the system (replaceable for tests).
class ISchedulerServiceHost {
 public:
  virtual ~ISchedulerServiceHost() = default;
  virtual bool DaemonRunning() = 0;
  // The service's name ("cron" or "crond"; "Schedule" on Windows); empty when none is
  // installed.
  virtual std::string InstalledDaemon() = 0;
  // Asks the system to start the service: 0 or the error code.
  virtual uint32_t StartDaemon(const std::string& serviceName) = 0;
};
// Installs a host; null restores the system's.
void SetSchedulerServiceHost(std::shared_ptr<ISchedulerServiceHost> host);

}  // namespace vantor
