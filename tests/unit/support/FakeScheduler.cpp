/*
 * Fake scheduler objects behind the interfaces of schedule/u_task.h, all sharing one
 * TFakeSchedulerState. TFakeScheduler creates or opens TFakeTask objects; each task edits its own
 * copy of a work item, held in a TPending that its TFakeTrigger objects share, and the copy
 * reaches Stored only when Save succeeds or OnEdit returns true. Most steps first check their Fail
 * value and return it when it is non-zero. TFakeSchedulerInstall installs the factory and a
 * service host, and its destructor removes both.
 */
#include "support/FakeScheduler.h"

#include "schedule/u_task.h"

namespace vantor::testkit {

using namespace scheduler;

namespace {

// Held by shared_ptr so that a task and every trigger it hands out edit the same item, and
// triggers stay usable after their task is gone.
struct TPending {
  TFakeWorkItem Item;
};

class TFakeTrigger : public ITaskTrigger {
 public:
  TFakeTrigger(std::shared_ptr<TFakeSchedulerState> state, std::shared_ptr<TPending> pending,
               size_t index)
      : state_(std::move(state)), pending_(std::move(pending)), index_(index) {}
  HRESULT SetTrigger(const TASK_TRIGGER& t) override {
    // FailSetTrigger is checked before the day mask; a weekly trigger with no day bits then gets
    // E_INVALIDARG and leaves the pending trigger unchanged.
    if (state_->FailSetTrigger) return state_->FailSetTrigger;
    if (state_->RefuseEmptyDayMask && t.TriggerType == TASK_TIME_TRIGGER_WEEKLY &&
        t.Type.Weekly.rgfDaysOfTheWeek == 0)
      return E_INVALIDARG;
    pending_->Item.Triggers[index_] = t;
    return S_OK;
  }
  HRESULT GetTrigger(TASK_TRIGGER& t) override {
    // index_ is checked when the trigger object is made, by CreateTrigger or GetTrigger.
    t = pending_->Item.Triggers[index_];
    return S_OK;
  }

 private:
  std::shared_ptr<TFakeSchedulerState> state_;
  std::shared_ptr<TPending> pending_;
  size_t index_;
};

class TFakeTask : public ITask,
                  public IPersistFile,
                  public std::enable_shared_from_this<TFakeTask> {
 public:
  TFakeTask(std::shared_ptr<TFakeSchedulerState> state, TFakeWorkItem item)
      : state_(std::move(state)), pending_(std::make_shared<TPending>()) {
    pending_->Item = std::move(item);
  }
  HRESULT CreateTrigger(uint16_t& index, std::shared_ptr<ITaskTrigger>& trigger) override {
    if (state_->FailCreateTrigger) return state_->FailCreateTrigger;
    pending_->Item.Triggers.push_back(TASK_TRIGGER{});
    // A new trigger starts zeroed at the end: with two triggers already there, it gets index 2.
    index = static_cast<uint16_t>(pending_->Item.Triggers.size() - 1);
    trigger = std::make_shared<TFakeTrigger>(state_, pending_, index);
    return S_OK;
  }
  HRESULT GetTrigger(uint16_t index, std::shared_ptr<ITaskTrigger>& trigger) override {
    if (index >= pending_->Item.Triggers.size()) return SCHED_E_TRIGGER_NOT_FOUND;
    trigger = std::make_shared<TFakeTrigger>(state_, pending_, index);
    return S_OK;
  }
  HRESULT SetComment(const std::u16string& c) override {
    pending_->Item.Comment = c;
    return S_OK;
  }
  HRESULT SetFlags(uint32_t f) override {
    pending_->Item.Flags = f;
    return S_OK;
  }
  HRESULT SetAccountInformation(const std::u16string& account,
                                const std::u16string* password) override {
    if (state_->FailSetAccount) return state_->FailSetAccount;
    pending_->Item.Account = account;
    pending_->Item.AccountSet = true;
    // A null password marks the account as set without a password.
    pending_->Item.PasswordGiven = password != nullptr;
    return S_OK;
  }
  HRESULT EditWorkItem(const ui::TWindowRef*, uint32_t) override {
    // Counted before the failure check, so failed calls count as well.
    ++state_->EditCalls;
    if (state_->FailEditWorkItem) return state_->FailEditWorkItem;
    // The dialog callback edits the pending copy; only a true result stores it, and without OnEdit
    // nothing is stored.
    if (state_->OnEdit && state_->OnEdit(pending_->Item)) Store();
    return S_OK;
  }
  HRESULT QueryPersistFile(std::shared_ptr<IPersistFile>& persist) override {
    if (state_->NoPersistFile) return E_NOINTERFACE;
    // Returns this same object as IPersistFile; shared_from_this works because both NewWorkItem
    // and Activate make tasks with make_shared.
    persist = shared_from_this();
    return S_OK;
  }
  HRESULT SetApplicationName(const std::u16string& v) override {
    pending_->Item.Application = v;
    return S_OK;
  }
  HRESULT SetWorkingDirectory(const std::u16string& v) override {
    pending_->Item.WorkingDirectory = v;
    return S_OK;
  }
  HRESULT SetParameters(const std::u16string& v) override {
    pending_->Item.Parameters = v;
    return S_OK;
  }
  HRESULT Save(const std::u16string* fileName, bool) override {
    ++state_->SaveCalls;
    // Counted even so; saving under an explicit file name gives E_NOTIMPL before FailSave is
    // consulted.
    if (fileName) return E_NOTIMPL;
    if (state_->FailSave) return state_->FailSave;
    Store();
    return S_OK;
  }

 private:
  void Store() {
    // Replaces the stored item with the same name in place, keeping the listing order, or appends
    // a new one.
    for (auto& item : state_->Stored) {
      if (item.Name == pending_->Item.Name) {
        item = pending_->Item;
        return;
      }
    }
    state_->Stored.push_back(pending_->Item);
  }
  std::shared_ptr<TFakeSchedulerState> state_;
  std::shared_ptr<TPending> pending_;
};

class TFakeEnum : public IEnumWorkItems {
 public:
  explicit TFakeEnum(std::vector<std::u16string> names) : names_(std::move(names)) {}
  HRESULT Next(uint32_t celt, std::vector<std::u16string>& names, uint32_t& fetched) override {
    names.clear();
    fetched = 0;
    while (fetched < celt && pos_ < names_.size()) {
      names.push_back(names_[pos_++]);
      ++fetched;
    }
    // With three names and celt 2, the first call gives two and S_OK, the second one and S_FALSE,
    // later calls none and S_FALSE.
    return fetched == celt ? S_OK : S_FALSE;
  }

 private:
  std::vector<std::u16string> names_;
  size_t pos_ = 0;
};

class TFakeScheduler : public ITaskScheduler {
 public:
  explicit TFakeScheduler(std::shared_ptr<TFakeSchedulerState> state) : state_(std::move(state)) {}
  HRESULT Enum(std::shared_ptr<IEnumWorkItems>& e) override {
    if (state_->FailEnum) return state_->FailEnum;
    std::vector<std::u16string> names;
    // The enumerator gets a copy of the names as they are now; later saves or deletes do not
    // change it.
    for (const auto& item : state_->Stored) names.push_back(item.Name);
    e = std::make_shared<TFakeEnum>(std::move(names));
    return S_OK;
  }
  HRESULT Delete(const std::u16string& name) override {
    ++state_->DeleteCalls;
    if (state_->FailDelete) return state_->FailDelete;
    for (auto it = state_->Stored.begin(); it != state_->Stored.end(); ++it) {
      if (it->Name == name) {
        // Only the first item with that name is removed; an unknown name gives E_FILE_NOT_FOUND.
        state_->Stored.erase(it);
        return S_OK;
      }
    }
    return E_FILE_NOT_FOUND;
  }
  HRESULT NewWorkItem(const std::u16string& name, std::shared_ptr<ITask>& task) override {
    ++state_->NewWorkItemCalls;
    if (state_->FailNewWorkItem) return state_->FailNewWorkItem;
    TFakeWorkItem item;
    item.Name = name;
    // The new item lives only in the task until a save stores it.
    task = std::make_shared<TFakeTask>(state_, item);
    return S_OK;
  }
  HRESULT Activate(const std::u16string& name, std::shared_ptr<ITask>& task) override {
    if (state_->FailActivate) return state_->FailActivate;
    if (const TFakeWorkItem* item = state_->Find(name)) {
      // The task works on a copy of the stored item, so changes show in Stored only after a save.
      task = std::make_shared<TFakeTask>(state_, *item);
      return S_OK;
    }
    return E_FILE_NOT_FOUND;
  }

 private:
  std::shared_ptr<TFakeSchedulerState> state_;
};

class TFakeServiceHost : public ISchedulerServiceHost {
 public:
  explicit TFakeServiceHost(TFakeSchedulerInstall& owner) : owner_(owner) {}
  bool DaemonRunning() override { return owner_.ServiceRunning; }
  // An installed service is reported under the name "cron", none as "".
  std::string InstalledDaemon() override { return owner_.ServiceInstalled ? "cron" : ""; }
  uint32_t StartDaemon(const std::string&) override {
    ++owner_.ServiceStartCalls;
    // Each start is counted and answers the configured result, whatever daemon name is passed.
    return owner_.ServiceStartResult;
  }

 private:
  TFakeSchedulerInstall& owner_;
};

}  // namespace

const TFakeWorkItem* TFakeSchedulerState::Find(const std::u16string& name) const {
  // The pointer refers into Stored and holds only until Stored next changes.
  for (const auto& item : Stored)
    if (item.Name == name) return &item;
  return nullptr;
}

TFakeSchedulerInstall::TFakeSchedulerInstall() : state_(std::make_shared<TFakeSchedulerState>()) {
  ReleaseTaskModule();
  auto state = state_;
  // The factory holds its own shared_ptr to the state, so schedulers made through it keep that
  // state alive.
  SetTaskSchedulerFactory([state](std::shared_ptr<ITaskScheduler>& out) -> HRESULT {
    ++state->CreateInstanceCalls;
    if (state->FailCreateInstance) return state->FailCreateInstance;
    out = std::make_shared<TFakeScheduler>(state);
    return S_OK;
  });
  // The host refers to this object, so changes to the Service fields take effect at the next call.
  SetSchedulerServiceHost(std::make_shared<TFakeServiceHost>(*this));
}

TFakeSchedulerInstall::~TFakeSchedulerInstall() {
  ReleaseTaskModule();
  SetTaskSchedulerFactory({});
  SetSchedulerServiceHost(nullptr);
}

}  // namespace vantor::testkit
