// The scheduler object of this platform: work items in the user's crontab.  The library
// initialisation only counts, as there is no library to load.
#include "platform/scheduler/TaskScheduler.h"
#include "platform/scheduler/posix/CronScheduler.h"

namespace vantor::scheduler {

namespace {

thread_local int gInitCount = 0;

}  // namespace

HRESULT CoInitialize() {
  return gInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (gInitCount > 0) --gInitCount;
}

HRESULT CreateSystemTaskScheduler(std::shared_ptr<ITaskScheduler>& scheduler) {
  scheduler = CreateCronTaskScheduler(CrontabProgramFromEnvironment());
  return S_OK;
}

}  // namespace vantor::scheduler
