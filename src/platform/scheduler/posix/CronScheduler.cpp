/*
 * Implements the ITaskScheduler interfaces over a crontab store, one block in the table per work
 * item. TCronScheduler reads and parses the whole table through ICrontabStore for Enum, Delete and
 * Activate. TCronTask holds one item in a TItemState shared with its TCronTrigger objects, so
 * trigger edits change the task's item directly. Nothing reaches the table until Save, or until
 * EditWorkItem, which saves at once; Save then replaces the blocks of the item's name with the
 * newly rendered block.
 */
#include "platform/scheduler/posix/CronScheduler.h"

#include <cstdlib>
#include <ctime>

#include "platform/scheduler/posix/CronTable.h"
#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/Ui.h"

namespace vantor::scheduler {

namespace {

// Variables that let a run reach the user's graphical session; Save drops them from items not
// limited to a logged-on user.
constexpr const char* kDisplayVariables[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"};
// The program's own setting from the environment, carried by every item: a scheduled run must
// reach the same vendor host as the run that created it.
constexpr const char* kSettingVariables[] = {"VANTOR_VENDOR_HOST"};

bool IsDisplayAssignment(std::string_view assignment) {
  for (const char* var : kDisplayVariables) {
    const std::string_view name(var);
    // Matches only the exact name followed by '=': "DISPLAY=:0" matches, "DISPLAYX=1" does not.
    if (assignment.size() > name.size() && assignment.substr(0, name.size()) == name &&
        assignment[name.size()] == '=')
      return true;
  }
  return false;
}

// A new trigger: weekly on today's weekday, starting now.
TASK_TRIGGER TodayTrigger() {
  TASK_TRIGGER t{};
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  t.cbTriggerSize = sizeof(TASK_TRIGGER);
  t.wBeginYear = static_cast<uint16_t>(tm.tm_year + 1900);
  t.wBeginMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  t.wBeginDay = static_cast<uint16_t>(tm.tm_mday);
  t.wStartHour = static_cast<uint16_t>(tm.tm_hour);
  t.wStartMinute = static_cast<uint16_t>(tm.tm_min);
  t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  t.Type.Weekly.WeeksInterval = 1;
  // tm_wday counts from Sunday as 0, the same order as the day bits, so a Wednesday (3) gives
  // 0x08.
  t.Type.Weekly.rgfDaysOfTheWeek = static_cast<uint16_t>(1u << tm.tm_wday);
  return t;
}

// Shared between a task and its triggers so that they all read and write the same item.
struct TItemState {
  TCronWorkItem Item;
};

class TCronTrigger : public ITaskTrigger {
 public:
  explicit TCronTrigger(std::shared_ptr<TItemState> state) : state_(std::move(state)) {}
  HRESULT SetTrigger(const TASK_TRIGGER& trigger) override {
    // Only exactly S_OK lets the record through; any other code is returned and the held trigger
    // stays unchanged.
    const HRESULT hr = CheckCronTrigger(trigger);
    if (hr != S_OK) return hr;
    state_->Item.Trigger = trigger;
    return S_OK;
  }
  HRESULT GetTrigger(TASK_TRIGGER& trigger) override {
    if (!state_->Item.Trigger) return SCHED_E_TRIGGER_NOT_FOUND;
    trigger = *state_->Item.Trigger;
    return S_OK;
  }

 private:
  std::shared_ptr<TItemState> state_;
};

class TCronTask : public ITask,
                  public IPersistFile,
                  public std::enable_shared_from_this<TCronTask> {
 public:
  TCronTask(std::shared_ptr<ICrontabStore> store, TCronWorkItem item)
      : store_(std::move(store)), state_(std::make_shared<TItemState>()) {
    state_->Item = std::move(item);
  }

  HRESULT CreateTrigger(uint16_t& newIndex, std::shared_ptr<ITaskTrigger>& trigger) override {
    trigger.reset();
    // One schedule line per work item: a second trigger has no place.
    if (state_->Item.Trigger) return E_FAIL;
    state_->Item.Trigger = TodayTrigger();
    newIndex = 0;
    trigger = std::make_shared<TCronTrigger>(state_);
    return S_OK;
  }
  HRESULT GetTrigger(uint16_t index, std::shared_ptr<ITaskTrigger>& trigger) override {
    trigger.reset();
    if (index != 0 || !state_->Item.Trigger) return SCHED_E_TRIGGER_NOT_FOUND;
    trigger = std::make_shared<TCronTrigger>(state_);
    return S_OK;
  }
  HRESULT SetComment(const std::u16string& comment) override {
    return SetText(state_->Item.Comment, comment);
  }
  HRESULT SetFlags(uint32_t flags) override {
    state_->Item.Flags = flags;
    return S_OK;
  }
  HRESULT SetAccountInformation(const std::u16string& account,
                                const std::u16string* password) override {
    // The flags are read below, so SetFlags with TASK_FLAG_RUN_ONLY_IF_LOGGED_ON must come before
    // a call without a password.
    const std::string name = Utf16ToUtf8(account);
    if (name.empty() || HasLineBreak(name)) return E_INVALIDARG;
    // cron runs the table's entries as its owner: a password has no use, and none is
    // stored.  Without a password the item must be one that runs only while its user is
    // logged on.
    if (!password && !(state_->Item.Flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON)) return E_ACCESSDENIED;
    state_->Item.Account = name;
    return S_OK;
  }
  HRESULT EditWorkItem(const ui::TWindowRef* parent, uint32_t /*reserved*/) override {
    ui::TWorkItemProperties props;
    props.Name = state_->Item.Name;
    const TASK_TRIGGER current = state_->Item.Trigger ? *state_->Item.Trigger : TodayTrigger();
    // A daily trigger shows as all seven days; any other type shows the weekly variant's mask from
    // the shared union.
    props.Days = current.TriggerType == TASK_TIME_TRIGGER_DAILY
                     ? kAllDays
                     : current.Type.Weekly.rgfDaysOfTheWeek;
    props.Hour = current.wStartHour;
    props.Minute = current.wStartMinute;
    // A cancelled dialog returns S_OK and leaves the item as it was.
    if (!ui::Front().ShowWorkItemProperties(parent, props)) return S_OK;
    // Keeps the begin date and other fields of the current trigger but rewrites it as weekly,
    // every week, e.g. ticking Monday and Wednesday gives a mask of 0x0A.
    TASK_TRIGGER changed = current;
    changed.cbTriggerSize = sizeof(TASK_TRIGGER);
    changed.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
    changed.Type = {};
    changed.Type.Weekly.WeeksInterval = 1;
    changed.Type.Weekly.rgfDaysOfTheWeek = props.Days;
    changed.wStartHour = static_cast<uint16_t>(props.Hour);
    changed.wStartMinute = static_cast<uint16_t>(props.Minute);
    // Checked before the item is touched, so a refused record changes nothing.
    const HRESULT hr = CheckCronTrigger(changed);
    if (hr != S_OK) return hr;
    const auto previous = state_->Item.Trigger;
    state_->Item.Trigger = changed;
    const HRESULT saved = Save(nullptr, true);
    // A failed save restores the previous trigger, keeping the held item in step with the table.
    if (saved != S_OK) state_->Item.Trigger = previous;
    return saved;
  }
  HRESULT QueryPersistFile(std::shared_ptr<IPersistFile>& persist) override {
    // Each TCronTask here is made by make_shared, which shared_from_this needs; the persist
    // interface is this same object.
    persist = shared_from_this();
    return S_OK;
  }
  HRESULT SetApplicationName(const std::u16string& application) override {
    return SetText(state_->Item.Application, application);
  }
  HRESULT SetWorkingDirectory(const std::u16string& directory) override {
    return SetText(state_->Item.WorkingDirectory, directory);
  }
  HRESULT SetParameters(const std::u16string& parameters) override {
    return SetText(state_->Item.Parameters, parameters);
  }

  HRESULT Save(const std::u16string* fileName, bool /*remember*/) override {
    if (fileName) return E_NOTIMPL;  // work items live only in the table, under their name
    // Works on a copy, so stripping display variables below never alters the held item.
    TCronWorkItem item = state_->Item;
    if (item.Application.empty()) return SCHED_E_TASK_NOT_READY;
    if (!item.Account) return SCHED_E_ACCOUNT_INFORMATION_NOT_SET;
    // An item that may run while its user is logged off loses the display variables in its stored
    // block.
    if (!(item.Flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON))
      std::erase_if(item.Environment, [](const std::string& e) { return IsDisplayAssignment(e); });
    const std::string block = RenderCronBlock(item);
    if (block.empty()) return E_INVALIDARG;
    std::string table;
    // The table is read here, just before writing, so the block goes into the table as it stands
    // now, not as it stood when the item was loaded.
    HRESULT hr = store_->Read(table);
    if (hr != S_OK) return hr;
    hr = store_->Write(ReplaceCronBlocks(ParseCronTable(table), item.Name, block));
    return hr;
  }

 private:
  static HRESULT SetText(std::string& field, const std::u16string& value) {
    std::string text = Utf16ToUtf8(value);
    // A text with a line break is refused, and the field keeps its old value.
    if (HasLineBreak(text)) return E_INVALIDARG;
    field = std::move(text);
    return S_OK;
  }

  std::shared_ptr<ICrontabStore> store_;
  std::shared_ptr<TItemState> state_;
};

class TCronEnum : public IEnumWorkItems {
 public:
  explicit TCronEnum(std::vector<std::string> names) : names_(std::move(names)) {}
  HRESULT Next(uint32_t celt, std::vector<std::u16string>& names, uint32_t& fetched) override {
    // Each call replaces the output list: with three names, Next(2) gives S_OK and two, the next
    // Next(2) gives S_FALSE and one, then S_FALSE and none.
    names.clear();
    fetched = 0;
    while (fetched < celt && pos_ < names_.size()) {
      names.push_back(Utf8ToUtf16(names_[pos_++]));
      ++fetched;
    }
    return fetched == celt ? S_OK : S_FALSE;
  }

 private:
  std::vector<std::string> names_;
  size_t pos_ = 0;
};

class TCronScheduler : public ITaskScheduler {
 public:
  explicit TCronScheduler(std::shared_ptr<ICrontabStore> store) : store_(std::move(store)) {}

  HRESULT Enum(std::shared_ptr<IEnumWorkItems>& enumerator) override {
    enumerator.reset();
    std::string table;
    const HRESULT hr = store_->Read(table);
    if (hr != S_OK) return hr;
    std::vector<std::string> names;
    // The names are a snapshot taken now; later changes to the table do not show in this
    // enumerator.
    for (const auto& b : ParseCronTable(table).Blocks) names.push_back(b.Item.Name);
    enumerator = std::make_shared<TCronEnum>(std::move(names));
    return S_OK;
  }

  HRESULT Delete(const std::u16string& name) override {
    const std::string n = Utf16ToUtf8(name);
    std::string table;
    HRESULT hr = store_->Read(table);
    if (hr != S_OK) return hr;
    const TCronTable parsed = ParseCronTable(table);
    bool found = false;
    for (const auto& b : parsed.Blocks) found = found || b.Item.Name == n;
    if (!found) return E_FILE_NOT_FOUND;
    // Writing the table with an empty block for that name removes the item.
    return store_->Write(ReplaceCronBlocks(parsed, n, ""));
  }

  HRESULT NewWorkItem(const std::u16string& name, std::shared_ptr<ITask>& task) override {
    task.reset();
    TCronWorkItem item;
    item.Name = Utf16ToUtf8(name);
    if (item.Name.empty() || HasLineBreak(item.Name)) return E_INVALIDARG;
    // The session that creates the item lends it its display and the program's setting.
    auto carry = [&item](const char* var) {
      const char* value = std::getenv(var);
      if (value && *value && !HasLineBreak(value))
        item.Environment.push_back(std::string(var) + "=" + value);
    };
    for (const char* var : kDisplayVariables) carry(var);
    for (const char* var : kSettingVariables) carry(var);
    task = std::make_shared<TCronTask>(store_, std::move(item));
    return S_OK;
  }

  HRESULT Activate(const std::u16string& name, std::shared_ptr<ITask>& task) override {
    task.reset();
    const std::string n = Utf16ToUtf8(name);
    std::string table;
    const HRESULT hr = store_->Read(table);
    if (hr != S_OK) return hr;
    for (const auto& b : ParseCronTable(table).Blocks) {
      // The first block of that name wins, and the task gets its own copy of the item.
      if (b.Item.Name == n) {
        task = std::make_shared<TCronTask>(store_, b.Item);
        return S_OK;
      }
    }
    return E_FILE_NOT_FOUND;
  }

 private:
  std::shared_ptr<ICrontabStore> store_;
};

}  // namespace

std::shared_ptr<ITaskScheduler> CreateCronTaskScheduler(std::shared_ptr<ICrontabStore> store) {
  return std::make_shared<TCronScheduler>(std::move(store));
}

std::shared_ptr<ITaskScheduler> CreateCronTaskScheduler(const std::string& crontabProgram) {
  return CreateCronTaskScheduler(CreateCrontabProgramStore(crontabProgram));
}

}  // namespace vantor::scheduler
