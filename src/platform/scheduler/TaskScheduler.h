// The task scheduler as the program talks to it: a list of named work items, each with an
// application, a working directory, parameters, a comment, flags, an account and triggers,
// stored under its name.  The operations and their result codes follow the Windows Task
// Scheduler 1.0 interfaces (ITaskScheduler, IEnumWorkItems, ITask with IScheduledWorkItem,
// ITaskTrigger, IPersistFile) so that the work-item logic keeps its codes and messages.  The
// interfaces are plain C++ classes held by shared_ptr instead of reference-counted COM objects;
// texts handed in and out are UTF-16 as on Windows.
//
// The backend keeps work items in the user's crontab here (posix/CronScheduler.h) and in the
// Windows Task Scheduler in the Windows build (win32/SystemScheduler.cpp); tests
// install a fake through SetTaskSchedulerFactory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor::ui {
class TWindowRef;
}

namespace vantor::scheduler {

// A 32-bit result code: 0 success, negative (high bit set) failure.
using HRESULT = int32_t;

constexpr HRESULT Code(uint32_t value) {
  return static_cast<HRESULT>(value);
}
constexpr HRESULT HresultFromWin32(uint32_t error) {
  return error == 0 ? 0 : Code(0x80070000u | (error & 0xFFFFu));
}
constexpr bool Succeeded(HRESULT hr) {
  return hr >= 0;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = Code(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = Code(0x80004002u);
inline constexpr HRESULT E_FAIL = Code(0x80004005u);
inline constexpr HRESULT E_ACCESSDENIED = Code(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = Code(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = Code(0x80070057u);
inline constexpr HRESULT E_FILE_NOT_FOUND = Code(0x80070002u);  // HRESULT of ERROR_FILE_NOT_FOUND

inline constexpr HRESULT SCHED_S_TASK_READY = Code(0x00041300u);
inline constexpr HRESULT SCHED_S_TASK_RUNNING = Code(0x00041301u);
inline constexpr HRESULT SCHED_S_TASK_DISABLED = Code(0x00041302u);
inline constexpr HRESULT SCHED_S_TASK_HAS_NOT_RUN = Code(0x00041303u);
inline constexpr HRESULT SCHED_S_TASK_NO_MORE_RUNS = Code(0x00041304u);
inline constexpr HRESULT SCHED_S_TASK_NOT_SCHEDULED = Code(0x00041305u);
inline constexpr HRESULT SCHED_S_TASK_TERMINATED = Code(0x00041306u);
inline constexpr HRESULT SCHED_S_TASK_NO_VALID_TRIGGERS = Code(0x00041307u);
inline constexpr HRESULT SCHED_S_EVENT_TRIGGER = Code(0x00041308u);
inline constexpr HRESULT SCHED_E_TRIGGER_NOT_FOUND = Code(0x80041309u);
inline constexpr HRESULT SCHED_E_TASK_NOT_READY = Code(0x8004130Au);
inline constexpr HRESULT SCHED_E_TASK_NOT_RUNNING = Code(0x8004130Bu);
inline constexpr HRESULT SCHED_E_SERVICE_NOT_INSTALLED = Code(0x8004130Cu);
inline constexpr HRESULT SCHED_E_CANNOT_OPEN_TASK = Code(0x8004130Du);
inline constexpr HRESULT SCHED_E_INVALID_TASK = Code(0x8004130Eu);
inline constexpr HRESULT SCHED_E_ACCOUNT_INFORMATION_NOT_SET = Code(0x8004130Fu);
inline constexpr HRESULT SCHED_E_ACCOUNT_NAME_NOT_FOUND = Code(0x80041310u);
inline constexpr HRESULT SCHED_E_ACCOUNT_DBASE_CORRUPT = Code(0x80041311u);
inline constexpr HRESULT SCHED_E_NO_SECURITY_SERVICES = Code(0x80041312u);
inline constexpr HRESULT SCHED_E_UNKNOWN_OBJECT_VERSION = Code(0x80041313u);
inline constexpr HRESULT SCHED_E_UNSUPPORTED_ACCOUNT_OPTION = Code(0x80041314u);
inline constexpr HRESULT SCHED_E_SERVICE_NOT_RUNNING = Code(0x80041315u);

// Work item flags.
inline constexpr uint32_t TASK_FLAG_RUN_ONLY_IF_LOGGED_ON = 0x2000;

// Day bits of a weekly trigger.
inline constexpr uint16_t TASK_SUNDAY = 0x01;
inline constexpr uint16_t TASK_MONDAY = 0x02;
inline constexpr uint16_t TASK_TUESDAY = 0x04;
inline constexpr uint16_t TASK_WEDNESDAY = 0x08;
inline constexpr uint16_t TASK_THURSDAY = 0x10;
inline constexpr uint16_t TASK_FRIDAY = 0x20;
inline constexpr uint16_t TASK_SATURDAY = 0x40;
inline constexpr uint16_t kAllDays = 0x7F;

enum TASK_TRIGGER_TYPE : int32_t {
  TASK_TIME_TRIGGER_ONCE = 0,
  TASK_TIME_TRIGGER_DAILY = 1,
  TASK_TIME_TRIGGER_WEEKLY = 2,
  TASK_TIME_TRIGGER_MONTHLYDATE = 3,
  TASK_TIME_TRIGGER_MONTHLYDOW = 4,
  TASK_EVENT_TRIGGER_ON_IDLE = 5,
  TASK_EVENT_TRIGGER_AT_SYSTEMSTART = 6,
  TASK_EVENT_TRIGGER_AT_LOGON = 7,
};

struct DAILY {
  uint16_t DaysInterval;
};
struct WEEKLY {
  uint16_t WeeksInterval;
  uint16_t rgfDaysOfTheWeek;
};
struct MONTHLYDATE {
  uint32_t rgfDays;
  uint16_t rgfMonths;
};
struct MONTHLYDOW {
  uint16_t wWhichWeek;
  uint16_t rgfDaysOfTheWeek;
  uint16_t rgfMonths;
};
// The variant part of a trigger.  The variants share their bytes, so the weekly variant's day
// mask can be read whatever the trigger's type (a daily trigger reads as an empty mask).
union TRIGGER_TYPE_UNION {
  DAILY Daily;
  WEEKLY Weekly;
  MONTHLYDATE MonthlyDate;
  MONTHLYDOW MonthlyDOW;
};

// When and how often a work item runs.  Zero-initialise it before filling or reading.
struct TASK_TRIGGER {
  uint16_t cbTriggerSize;
  uint16_t Reserved1;
  uint16_t wBeginYear;
  uint16_t wBeginMonth;
  uint16_t wBeginDay;
  uint16_t wEndYear;
  uint16_t wEndMonth;
  uint16_t wEndDay;
  uint16_t wStartHour;
  uint16_t wStartMinute;
  uint32_t MinutesDuration;
  uint32_t MinutesInterval;
  uint32_t rgFlags;
  TASK_TRIGGER_TYPE TriggerType;
  TRIGGER_TYPE_UNION Type;
  uint16_t Reserved2;
  uint16_t wRandomMinutesInterval;
};
static_assert(sizeof(TASK_TRIGGER) == 48, "the trigger record keeps its documented size");

class ITaskTrigger {
 public:
  virtual ~ITaskTrigger() = default;
  // Replaces the trigger's settings; a record the scheduler cannot carry out is refused
  // (E_INVALIDARG) and leaves the trigger as it was.
  virtual HRESULT SetTrigger(const TASK_TRIGGER& trigger) = 0;
  // Fills the record with the trigger's settings.
  virtual HRESULT GetTrigger(TASK_TRIGGER& trigger) = 0;
};

class IEnumWorkItems {
 public:
  virtual ~IEnumWorkItems() = default;
  // Delivers up to celt further names; S_OK when celt names were delivered, S_FALSE when
  // fewer (the list is at its end).
  virtual HRESULT Next(uint32_t celt, std::vector<std::u16string>& names, uint32_t& fetched) = 0;
};

class IPersistFile {
 public:
  virtual ~IPersistFile() = default;
  // Stores the work item under its name (fileName null) and remembers it.
  virtual HRESULT Save(const std::u16string* fileName, bool remember) = 0;
};

class IScheduledWorkItem {
 public:
  virtual ~IScheduledWorkItem() = default;
  virtual HRESULT CreateTrigger(uint16_t& newIndex, std::shared_ptr<ITaskTrigger>& trigger) = 0;
  virtual HRESULT GetTrigger(uint16_t index, std::shared_ptr<ITaskTrigger>& trigger) = 0;
  virtual HRESULT SetComment(const std::u16string& comment) = 0;
  virtual HRESULT SetFlags(uint32_t flags) = 0;
  // password null: no password (accepted only with TASK_FLAG_RUN_ONLY_IF_LOGGED_ON set).
  virtual HRESULT SetAccountInformation(const std::u16string& account,
                                        const std::u16string* password) = 0;
  // The scheduler's property dialog for the work item, modal to parent; what the user
  // confirms there is stored at once.  S_OK after the dialog was closed without error.
  virtual HRESULT EditWorkItem(const ui::TWindowRef* parent, uint32_t reserved) = 0;
  // QueryInterface for IPersistFile: S_OK and the interface, or E_NOINTERFACE and none.
  virtual HRESULT QueryPersistFile(std::shared_ptr<IPersistFile>& persist) = 0;
};

class ITask : public IScheduledWorkItem {
 public:
  virtual HRESULT SetApplicationName(const std::u16string& application) = 0;
  virtual HRESULT SetWorkingDirectory(const std::u16string& directory) = 0;
  // Windows-style command-line parameters (double quotes group, backslashes before quotes).
  virtual HRESULT SetParameters(const std::u16string& parameters) = 0;
};

class ITaskScheduler {
 public:
  virtual ~ITaskScheduler() = default;
  virtual HRESULT Enum(std::shared_ptr<IEnumWorkItems>& enumerator) = 0;
  // Removes the stored work item of that name; E_FILE_NOT_FOUND when there is none.
  virtual HRESULT Delete(const std::u16string& name) = 0;
  // A new, unsaved work item of that name; E_INVALIDARG for an unusable name.
  virtual HRESULT NewWorkItem(const std::u16string& name, std::shared_ptr<ITask>& task) = 0;
  // The stored work item of that name; E_FILE_NOT_FOUND when there is none.
  virtual HRESULT Activate(const std::u16string& name, std::shared_ptr<ITask>& task) = 0;
};

// The library initialisation of the calling thread: S_OK the first time, S_FALSE when it is
// already initialised (each successful call needs one CoUninitialize).
HRESULT CoInitialize();
void CoUninitialize();
// Creates the scheduler object: the platform's, or what SetTaskSchedulerFactory installed.
HRESULT CoCreateInstance(std::shared_ptr<ITaskScheduler>& scheduler);
// The platform's scheduler object: the crontab backend here, the Windows Task Scheduler in
// the Windows build.
HRESULT CreateSystemTaskScheduler(std::shared_ptr<ITaskScheduler>& scheduler);

using TTaskSchedulerFactory = std::function<HRESULT(std::shared_ptr<ITaskScheduler>&)>;
// Replaces the scheduler object's creation (tests); an empty factory restores the crontab.
void SetTaskSchedulerFactory(TTaskSchedulerFactory factory);

// The platform's own code behind the last failed call of this thread that reached the
// scheduler's store, as Windows keeps a last error beside a result: for the crontab backend the
// crontab program's exit status, or the system's error number when it could not be started.
// 0 when the last such call did not fail that way.  Each call that reaches the store sets it.
uint32_t LastStoreError();
void SetLastStoreError(uint32_t code);

// UTF-8 <-> UTF-16.  Malformed input becomes U+FFFD; nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace vantor::scheduler
