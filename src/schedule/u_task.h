// The one weekly work item of the program in the task scheduler: create (or replace) it,
// read its schedule back, delete it, and open the scheduler's property dialog for it.  Nothing
// here shows anything: every operation hands back a German message text (empty when there is
// nothing to say) for the dialog to show.  A text that carries a result code ends with
// " Fehler : " and the code as eight upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/scheduler/TaskScheduler.h"

namespace vantor {

namespace ui {
class TWindowRef;
}

// The work item's name, recognised by exact, case-sensitive equality.
inline constexpr const char* JobName = "quillonupdate.job";
inline constexpr const char* kTaskComment = "Automatisches Patchen von Quillon - Programmen";

struct TTimeOfDay {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// Weekday numbers: 1 = Sunday ... 7 = Saturday; 0 = no day.
// Creates the work item for that weekday at startTime's hour and minute, with the internet
// update's command line for the edition.  Replaces an existing one.
std::string CreateTask(int dayNumber, const std::string& edition, const std::string& scheduleText,
                       const TTimeOfDay& startTime);
// True when the scheduler lists the work item.  dayNumber, hour and minute are written only
// when it could be opened and has a trigger; dayNumber only when its day mask is empty (0) or
// holds exactly one day.
bool ReadTask(int& dayNumber, int& hour, int& minute);
// Empty when the work item was deleted or did not exist.
std::string DeleteTask();
// The scheduler's property dialog for the work item, modal to parentWindow.
std::string EditTask(const ui::TWindowRef* parentWindow);

// ---- helpers of the operations ----
scheduler::HRESULT InitScheduler();
std::string GetLogonName();
scheduler::HRESULT SetTaskAccount();
scheduler::HRESULT SaveTask(std::string& message);
// " Fehler : " and the code as eight upper-case hexadecimal digits.
std::string ErrorSuffix(uint32_t code);

// ---- module state ----
extern std::shared_ptr<scheduler::ITaskScheduler> Scheduler;
extern std::shared_ptr<scheduler::ITask> CurrentTask;
extern std::shared_ptr<scheduler::IPersistFile> CurrentTaskFile;
// Releases CurrentTask, then CurrentTaskFile, then Scheduler (done at program end; tests call
// it between cases).
void ReleaseTaskModule();

// Where GetLogonName asks (tests); nothing means the system cannot tell.  An empty function
// restores the effective user's login name.
void SetLogonNameSource(std::function<std::optional<std::string>()> source);

}  // namespace vantor
