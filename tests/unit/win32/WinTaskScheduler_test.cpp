// The weekly work item in Wine's real Task Scheduler (Task Scheduler 1.0 through COM): created,
// read back, changed and deleted by the work-item operations, with the scheduler's .job file
// checked in the tasks folder; the scheduler service started and asked through the Service
// Control Manager.
// The program's declarations come first: the Windows headers define S_OK, E_* and ERROR_*
// as macros (so results are compared with 0 below).
// The order of these includes matters.
// clang-format off
#include "platform/scheduler/SchedulerService.h"
#include "platform/scheduler/TaskScheduler.h"
#include "schedule/AuxProcs.h"
#include "schedule/MsTaskUtils.h"
#include "schedule/u_task.h"

#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

std::wstring JobFile() {
  wchar_t windows[MAX_PATH];
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\Tasks\\quillonupdate.job";
}

bool JobFileExists() {
  return ::GetFileAttributesW(JobFile().c_str()) != INVALID_FILE_ATTRIBUTES;
}

TTimeOfDay At(int hour, int minute, int second) {
  TTimeOfDay t;
  t.Hour = hour;
  t.Minute = minute;
  t.Second = second;
  return t;
}

class WinTaskScheduler : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(DeleteTask(), ""); }
  void TearDown() override { DeleteTask(); }
};

TEST_F(WinTaskScheduler, TheServiceRuns) {
  EXPECT_EQ(StartScheduler(), 0u);
  EXPECT_EQ(StartScheduler(), 0u);  // already running: nothing to start
  // The service asked by its own name; a name the Service Control Manager does not know
  // gets the manager's code.
  EXPECT_TRUE(scheduler::SchedulerServiceRunning());
  EXPECT_EQ(scheduler::InstalledSchedulerService(), "Schedule");
  EXPECT_EQ(scheduler::StartSchedulerService("Schedule"), 0u);
  EXPECT_EQ(scheduler::StartSchedulerService("NoSuchSchedulerService"), 1060u);
}

TEST_F(WinTaskScheduler, WeeklyItemIsCreatedReadBackChangedAndDeleted) {
  EXPECT_EQ(CreateTask(7, "dqv", "Update startet Samstag um 07:05", At(7, 5, 59)),
            "Task wurde in Windows - Taskplaner gestellt!\rUpdate startet Samstag um 07:05");
  EXPECT_TRUE(JobFileExists());
  int day = -1, hour = -1, minute = -1;
  ASSERT_TRUE(ReadTask(day, hour, minute));
  EXPECT_EQ(day, 7);
  EXPECT_EQ(hour, 7);
  EXPECT_EQ(minute, 5);

  // Created again for Sunday: one item, the new day.
  EXPECT_NE(CreateTask(1, "dqv", "x", At(22, 30, 0)), "");
  ASSERT_TRUE(ReadTask(day, hour, minute));
  EXPECT_EQ(day, 1);
  EXPECT_EQ(hour, 22);
  EXPECT_EQ(minute, 30);

  // Changed outside the program to two weekdays: found, the time read, no weekday delivered.
  std::shared_ptr<scheduler::ITaskScheduler> system;
  ASSERT_EQ(scheduler::CreateSystemTaskScheduler(system), 0);
  std::shared_ptr<scheduler::ITask> task;
  ASSERT_EQ(system->Activate(ToWide(JobName), task), 0);
  std::shared_ptr<scheduler::ITaskTrigger> trigger;
  ASSERT_EQ(task->GetTrigger(0, trigger), 0);
  scheduler::TASK_TRIGGER record{};
  ASSERT_EQ(trigger->GetTrigger(record), 0);
  EXPECT_EQ(record.TriggerType, scheduler::TASK_TIME_TRIGGER_WEEKLY);
  EXPECT_EQ(record.Type.Weekly.WeeksInterval, 1);
  record.Type.Weekly.rgfDaysOfTheWeek = scheduler::TASK_MONDAY | scheduler::TASK_FRIDAY;
  record.wStartHour = 6;
  ASSERT_EQ(trigger->SetTrigger(record), 0);
  std::shared_ptr<scheduler::IPersistFile> file;
  ASSERT_EQ(task->QueryPersistFile(file), 0);
  ASSERT_EQ(file->Save(nullptr, true), 0);
  day = 99;
  ASSERT_TRUE(ReadTask(day, hour, minute));
  EXPECT_EQ(day, 99);
  EXPECT_EQ(hour, 6);

  EXPECT_EQ(DeleteTask(), "");
  EXPECT_FALSE(ReadTask(day, hour, minute));
  EXPECT_FALSE(JobFileExists());
}

TEST_F(WinTaskScheduler, AnItemOfAnotherLetterCaseIsNotOurs) {
  std::shared_ptr<scheduler::ITaskScheduler> system;
  ASSERT_EQ(scheduler::CreateSystemTaskScheduler(system), 0);
  std::shared_ptr<scheduler::ITask> task;
  ASSERT_EQ(system->NewWorkItem(u"OtherUpdate.job", task), 0);
  task->SetApplicationName(u"C:\\windows\\notepad.exe");
  std::shared_ptr<scheduler::IPersistFile> file;
  ASSERT_EQ(task->QueryPersistFile(file), 0);
  ASSERT_EQ(file->Save(nullptr, true), 0);
  int day = 0, hour = 0, minute = 0;
  EXPECT_FALSE(ReadTask(day, hour, minute));
  EXPECT_EQ(DeleteTask(), "");
  EXPECT_EQ(system->Delete(u"OtherUpdate.job"), 0);
}

TEST_F(WinTaskScheduler, WinesMissingPropertyPagesAreReportedWithTheirCode) {
  // Wine has no property pages for work items (EditWorkItem answers E_NOTIMPL); the dialog
  // logic around them is tested against the scheduler seam.
  ASSERT_NE(CreateTask(2, "dqv", "x", At(8, 0, 0)), "");
  EXPECT_EQ(EditTask(nullptr), "EditWorkItem return Fehler : 80004001");
}

}  // namespace
}  // namespace vantor
