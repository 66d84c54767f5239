// The task scheduler over the user's crontab: work items are the table's blocks
// (CronTable.h), each read, changed and stored whole through a crontab store
// (CrontabProgram.h).
//
// A new work item carries the display variables of the session that creates it (DISPLAY,
// XAUTHORITY, WAYLAND_DISPLAY), kept only when it runs while its user is logged on, and the
// program's own setting VANTOR_VENDOR_HOST, so that a scheduled run reaches the same vendor
// host as the run that created it.  cron runs the table's entries as its owner: an account
// is recorded, a password never.
#pragma once

#include <memory>
#include <string>

#include "platform/scheduler/TaskScheduler.h"
#include "platform/scheduler/posix/CrontabProgram.h"

namespace vantor::scheduler {

std::shared_ptr<ITaskScheduler> CreateCronTaskScheduler(std::shared_ptr<ICrontabStore> store);
// Over the crontab program of that name.
std::shared_ptr<ITaskScheduler> CreateCronTaskScheduler(const std::string& crontabProgram);

}  // namespace vantor::scheduler
