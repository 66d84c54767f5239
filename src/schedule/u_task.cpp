#include "schedule/u_task.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/sys/LocalTime.h"
#include "platform/sys/Paths.h"
#include "platform/sys/User.h"
#include "schedule/AuxProcs.h"
#include "schedule/MsTaskUtils.h"
#include "update/u_globalonline.h"

namespace vantor {

using namespace scheduler;

std::shared_ptr<ITaskScheduler> Scheduler;
std::shared_ptr<ITask> CurrentTask;
std::shared_ptr<IPersistFile> CurrentTaskFile;

namespace {

// Releases the interfaces in their order when the program ends.
struct TModuleEnd {
  ~TModuleEnd() { ReleaseTaskModule(); }
} gModuleEnd;

std::function<std::optional<std::string>()>& LogonSource() {
  static std::function<std::optional<std::string>()> source;
  return source;
}

std::optional<std::string> SystemLogonName() {
  std::optional<std::string> name = sys::LogonName();
  if (name && name->size() > 254) return std::nullopt;  // room for 255 characters with the null
  return name;
}

std::string ProgramFilePath() {
  return sys::ProgramFile();
}

// Looks the work item up among the listed names; true and its listed name when found.
bool FindWorkItem(IEnumWorkItems& items, std::u16string& listedName) {
  std::vector<std::u16string> names;
  uint32_t fetched = 0;
  while (items.Next(1, names, fetched) == S_OK && fetched == 1 && !names.empty()) {
    if (FromWide(names[0]) == JobName) {
      listedName = names[0];
      return true;
    }
  }
  return false;
}

uint16_t DayBit(int dayNumber) {
  return dayNumber >= 1 && dayNumber <= 7 ? static_cast<uint16_t>(1u << (dayNumber - 1)) : 0;
}

}  // namespace

std::string ErrorSuffix(uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", code);
  return std::string(" Fehler : ") + buf;
}

void ReleaseTaskModule() {
  CurrentTask.reset();
  CurrentTaskFile.reset();
  Scheduler.reset();
}

void SetLogonNameSource(std::function<std::optional<std::string>()> source) {
  LogonSource() = std::move(source);
}

HRESULT InitScheduler() {
  if (Scheduler) return S_OK;
  // Add no initialisation of our own to one that already exists.
  if (CoInitialize() != S_OK) CoUninitialize();
  const HRESULT hr = CoCreateInstance(Scheduler);
  if (hr != S_OK) Scheduler.reset();
  return hr;
}

std::string GetLogonName() {
  const auto name = LogonSource() ? LogonSource()() : SystemLogonName();
  return name && !name->empty() ? *name : std::string("anwender");
}

HRESULT SetTaskAccount() {
  // The flag first: a work item that runs only while its user is logged on needs no password.
  CurrentTask->SetFlags(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
  return CurrentTask->SetAccountInformation(ToWide(GetLogonName()), nullptr);
}

HRESULT SaveTask(std::string& message) {
  message.clear();
  CurrentTaskFile.reset();
  CurrentTask->QueryPersistFile(CurrentTaskFile);
  if (!CurrentTaskFile) {
    message = "Fehler in Task. QueryInterface(IID_IPersistFile, pIPersistFile):";
    return -1;
  }
  return CurrentTaskFile->Save(nullptr, true);
}

std::string DeleteTask() {
  std::string message;
  if (const uint32_t error = StartScheduler(); error != 0)
    return "Task Scheduler konnte nicht gestartet werden." + ErrorSuffix(error);
  if (const HRESULT hr = InitScheduler(); hr != S_OK)
    return "Task Scheduler konnte nicht initialisiert werden." +
           ErrorSuffix(static_cast<uint32_t>(hr));
  std::shared_ptr<IEnumWorkItems> items;
  if (const HRESULT hr = Scheduler->Enum(items); hr != S_OK || !items)
    return "Kann Scheduling-Einträge nicht lesen." + ErrorSuffix(static_cast<uint32_t>(hr));
  std::u16string listedName;
  if (!FindWorkItem(*items, listedName)) return message;
  if (const HRESULT hr = Scheduler->Delete(listedName); hr != S_OK)
    message = "Fehler beim Löschen des Eintrages." + ErrorSuffix(static_cast<uint32_t>(hr));
  return message;
}

std::string CreateTask(int dayNumber, const std::string& edition, const std::string& scheduleText,
                       const TTimeOfDay& startTime) {
  std::string message = DeleteTask();
  // Only a scheduler that cannot be reached at all stops the creation here.
  if (!Scheduler) return message;

  const std::tm today = sys::LocalNow();

  std::shared_ptr<ITask> task;
  if (const HRESULT hr = Scheduler->NewWorkItem(ToWide(JobName), task); hr != S_OK || !task)
    return std::string("Kann Eintrag ") + JobName + " nicht erstellen." +
           ErrorSuffix(static_cast<uint32_t>(hr));
  CurrentTask = task;

  // The results of these settings are not looked at: a work item that cannot run is refused
  // when it is stored.
  CurrentTask->SetApplicationName(ToWide(ProgramFilePath()));
  CurrentTask->SetWorkingDirectory(ToWide(ProgramFileDirectory()));
  CurrentTask->SetParameters(ToWide("\"/update\" \"/v=" + edition + "\" \"/g=1\""));
  CurrentTask->SetComment(ToWide(kTaskComment));

  if (const HRESULT hr = SetTaskAccount(); hr != S_OK)
    return "Task Scheduler konnte Accountinformation nicht setzen." +
           ErrorSuffix(static_cast<uint32_t>(hr));

  std::shared_ptr<ITaskTrigger> trigger;
  uint16_t index = 0;
  if (const HRESULT hr = CurrentTask->CreateTrigger(index, trigger); hr != S_OK || !trigger)
    return "Fehler beim Erzeugen des Alarmtrigger." + ErrorSuffix(static_cast<uint32_t>(hr));

  TASK_TRIGGER t{};
  t.cbTriggerSize = sizeof(TASK_TRIGGER);
  t.wBeginYear = static_cast<uint16_t>(today.tm_year + 1900);
  t.wBeginMonth = static_cast<uint16_t>(today.tm_mon + 1);
  t.wBeginDay = static_cast<uint16_t>(today.tm_mday);
  t.wStartHour = static_cast<uint16_t>(startTime.Hour);
  t.wStartMinute = static_cast<uint16_t>(startTime.Minute);
  t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  t.Type.Weekly.WeeksInterval = 1;
  t.Type.Weekly.rgfDaysOfTheWeek = DayBit(dayNumber);
  if (const HRESULT hr = trigger->SetTrigger(t); hr != S_OK) {
    TaskStatusText(hr, message);
    return message;
  }

  std::string saveMessage;
  SetLastStoreError(0);
  if (const HRESULT hr = SaveTask(saveMessage); hr != S_OK) {
    if (!saveMessage.empty()) return saveMessage;
    // A store that failed must say so: the code is the platform's own (the crontab
    // program's exit status, or the system's error number) when it has one.
    const uint32_t detail = LastStoreError();
    return std::string("Kann Eintrag ") + JobName + " nicht erstellen." +
           ErrorSuffix(detail != 0 ? detail : static_cast<uint32_t>(hr));
  }
  return "Task wurde in Windows - Taskplaner gestellt!\r" + scheduleText;
}

bool ReadTask(int& dayNumber, int& hour, int& minute) {
  if (StartScheduler() != 0 || InitScheduler() != S_OK) return false;
  std::shared_ptr<IEnumWorkItems> items;
  if (Scheduler->Enum(items) != S_OK || !items) return false;
  std::u16string listedName;
  if (!FindWorkItem(*items, listedName)) return false;

  // Listed: found, whatever happens from here on.
  std::shared_ptr<ITask> task;
  if (Scheduler->Activate(listedName, task) != S_OK || !task) return true;
  CurrentTask = task;
  std::shared_ptr<ITaskTrigger> trigger;
  CurrentTask->GetTrigger(0, trigger);
  if (!trigger) return true;
  TASK_TRIGGER t{};
  trigger->GetTrigger(t);
  hour = t.wStartHour;
  minute = t.wStartMinute;
  // The day mask at the weekly variant's place, whatever the trigger's type.
  const uint16_t mask = t.Type.Weekly.rgfDaysOfTheWeek;
  if (mask == 0) {
    dayNumber = 0;
  } else {
    for (int d = 1; d <= 7; ++d)
      if (mask == DayBit(d)) dayNumber = d;
  }
  return true;
}

std::string EditTask(const ui::TWindowRef* parentWindow) {
  if (const HRESULT hr = InitScheduler(); hr != S_OK)
    return "Task Scheduler konnte nicht initialisiert werden." +
           ErrorSuffix(static_cast<uint32_t>(hr));
  std::shared_ptr<ITask> task;
  if (const HRESULT hr = Scheduler->Activate(ToWide(JobName), task); hr != S_OK || !task)
    return "Fehler in SchedulingAgent.Activate.Error" + ErrorSuffix(static_cast<uint32_t>(hr));
  CurrentTask = task;
  if (const HRESULT hr = CurrentTask->EditWorkItem(parentWindow, 0); hr != S_OK)
    return "EditWorkItem return" + ErrorSuffix(static_cast<uint32_t>(hr));
  return {};
}

}  // namespace vantor
