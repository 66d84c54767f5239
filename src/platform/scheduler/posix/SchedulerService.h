// The cron daemon as the scheduler service: the process table that tells whether it runs.
#pragma once

#include <string>

namespace vantor::scheduler {

// True when a process whose name (procRoot/PID/comm) is "cron" or "crond" exists.
bool CronDaemonRunning(const std::string& procRoot = "/proc");

}  // namespace vantor::scheduler
