// Makes sure that the scheduler runs before the program talks to it.  Here the scheduler is
// the cron daemon: a process named "cron" or "crond" counts as running; otherwise the daemon
// is started with the system's service command.  Nothing waits until a freshly started daemon
// is ready.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vantor {

inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;

// 0 when the scheduler was found running or its start was accepted; otherwise the error code
// of the step that failed: ERROR_SERVICE_DOES_NOT_EXIST when no cron daemon is installed, the
// exit status of a service command that refused the start, or the system's error number when
// the command could not be run at all.
uint32_t StartScheduler();

// What StartScheduler asks the system (replaceable for tests).
class ISchedulerServiceHost {
 public:
  virtual ~ISchedulerServiceHost() = default;
  virtual bool DaemonRunning() = 0;
  // The daemon's service name ("cron" or "crond"); empty when none is installed.
  virtual std::string InstalledDaemon() = 0;
  // Asks the service command to start the daemon: 0 or the error code.
  virtual uint32_t StartDaemon(const std::string& serviceName) = 0;
};
// Installs a host; null restores the system's.
void SetSchedulerServiceHost(std::shared_ptr<ISchedulerServiceHost> host);

// True when a process whose name (procRoot/PID/comm) is "cron" or "crond" exists.
bool CronDaemonRunning(const std::string& procRoot = "/proc");

}  // namespace vantor
