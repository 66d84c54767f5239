// A task scheduler for tests that keeps its work items in memory, records what the program
// hands it and can fail at every step with a chosen code.  Install it with Install(); the
// scheduler service can be made to fail through the service host of the same kit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scheduler/TaskScheduler.h"
#include "schedule/MsTaskUtils.h"

namespace vantor::testkit {

struct TFakeWorkItem {
  std::u16string Name;
  std::u16string Application;
  std::u16string WorkingDirectory;
  std::u16string Parameters;
  std::u16string Comment;
  std::u16string Account;
  bool AccountSet = false;
  bool PasswordGiven = false;
  uint32_t Flags = 0;
  std::vector<scheduler::TASK_TRIGGER> Triggers;
};

struct TFakeSchedulerState {
  // Stored work items, in listing order.
  std::vector<TFakeWorkItem> Stored;

  // Failures (0: the step succeeds).
  scheduler::HRESULT FailCreateInstance = 0;
  scheduler::HRESULT FailEnum = 0;
  scheduler::HRESULT FailDelete = 0;
  scheduler::HRESULT FailNewWorkItem = 0;
  scheduler::HRESULT FailActivate = 0;
  scheduler::HRESULT FailSetAccount = 0;
  scheduler::HRESULT FailCreateTrigger = 0;
  scheduler::HRESULT FailSetTrigger = 0;  // refused whatever the record
  scheduler::HRESULT FailSave = 0;
  scheduler::HRESULT FailEditWorkItem = 0;
  bool NoPersistFile = false;
  // As the real scheduler: a weekly trigger without a day is refused.
  bool RefuseEmptyDayMask = true;

  // The property dialog: changes the item (stored at once when it returns true).
  std::function<bool(TFakeWorkItem&)> OnEdit;

  // Observations.
  int CreateInstanceCalls = 0;
  int DeleteCalls = 0;
  int NewWorkItemCalls = 0;
  int SaveCalls = 0;
  int EditCalls = 0;

  const TFakeWorkItem* Find(const std::u16string& name) const;
};

// Installs a fake scheduler with this state as the scheduler object's creation, and a service
// host; both are removed again by the destructor.
class TFakeSchedulerInstall {
 public:
  TFakeSchedulerInstall();
  ~TFakeSchedulerInstall();
  TFakeSchedulerState& State() { return *state_; }
  // The service: running, or not running and started with this result.
  bool ServiceRunning = true;
  bool ServiceInstalled = true;
  uint32_t ServiceStartResult = 0;
  int ServiceStartCalls = 0;

 private:
  std::shared_ptr<TFakeSchedulerState> state_;
};

}  // namespace vantor::testkit
