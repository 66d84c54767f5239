// The system service that runs the scheduled work items, as the program makes sure that it
// runs: the cron daemon here (posix/), the Task Scheduler in the Windows build (win32/: the
// service "Schedule" through the Service Control Manager, or the scheduler program on
// Windows 95/98/Me).
#pragma once

#include <cstdint>
#include <string>

namespace vantor::scheduler {

// Whether the service runs now.
bool SchedulerServiceRunning();

// The name the installed service is started by; empty only when the system tells that there
// is none (a service it cannot look at is left to StartSchedulerService to report).
std::string InstalledSchedulerService();

// Asks the system to start the service of that name without waiting until it is ready: 0
// when the start was accepted (or the service was found running), otherwise the error code
// of the step that failed (the exit status of a service command that refused the start).
uint32_t StartSchedulerService(const std::string& name);

}  // namespace vantor::scheduler
