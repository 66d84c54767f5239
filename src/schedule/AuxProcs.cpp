/*
 * Maps the scheduler's status and error codes to fixed user texts through a constant table, and
 * converts text between UTF-8 and UTF-16 for the scheduler's interface. TaskStatusText scans the
 * table, and ToWide and FromWide only forward to the scheduler layer's converters.
 */
#include "schedule/AuxProcs.h"

#include "platform/scheduler/TaskScheduler.h"

namespace vantor {

namespace {

// One row of the lookup table: a result code, compared as an unsigned bit pattern, and the text
// shown for it.
struct TStatusEntry {
  uint32_t Code;
  const char* Text;
};

// Partly English, partly German: the texts as the user has always seen them.
constexpr TStatusEntry kStatusTexts[] = {
    {0x00041300u, "The task is ready to run at its next scheduled time."},
    {0x00041301u, "The task is currently running."},
    {0x00041302u, "The task will not run at the scheduled times because it has been disabled."},
    {0x00041303u, "The task has not yet run."},
    {0x00041304u, "There are no more runs scheduled for this task."},
    {0x00041305u,
     "One or more of the properties that are needed to run this task on a schedule have not "
     "been set."},
    {0x00041306u, "The last run of the task was terminated by the user."},
    {0x00041307u,
     "Either the task has no triggers or the existing triggers are disabled or not set."},
    {0x00041308u, "Event triggers dont have set run times."},
    {0x80041309u, "Trigger not found."},
    {0x8004130Au,
     "One or more of the properties that are needed to run this task have not been set."},
    {0x8004130Bu, "There is no running instance of the task to terminate."},
    {0x8004130Cu,
     "Der erforderliche \"Task Scheduler Service\" ist auf Ihrem Computer nicht installiert."},
    {0x8004130Du, "Der angeforderte Termineintrag kann nicht geöffnet werden."},
    {0x8004130Eu, "The object is either an invalid task object or is not a task object."},
    {0x8004130Fu,
     "No account information could be found in the Task Scheduler security database for the "
     "task indicated."},
    {0x80041310u, "Unable to establish existence of the account specified."},
    {0x80041311u,
     "Corruption was detected in the Task Scheduler security database; the database has been "
     "reset."},
    {0x80041312u, "Task Scheduler security services are available only on Windows NT."},
    {0x80041313u, "The task object version is either unsupported or invalid."},
    {0x80041314u,
     "The task has been configured with an unsupported combination of account settings and run "
     "time options."},
    {0x80041315u, "Der erforderliche \"Task Scheduler Service\" ist nicht gestartet."},
    {0x8007000Eu, "Nicht genügend Speicher vorhanden."},
    {0x80070057u, "Die übergebenen Alarmdaten sind nicht plausibel."},
};

}  // namespace

// A linear search in which the first matching row wins. The signed code is cast, so a negative
// value matches the high-bit rows: -2147216631 becomes 0x80041309 and yields "Trigger not found.".
// When no row matches, the function returns without touching text, so the caller's previous text
// stays.
void TaskStatusText(int32_t code, std::string& text) {
  for (const auto& entry : kStatusTexts) {
    if (entry.Code == static_cast<uint32_t>(code)) {
      text = entry.Text;
      return;
    }
  }
}

// Both conversions forward to the scheduler layer, so these texts are converted exactly as the
// scheduler's interface converts its own.
std::u16string ToWide(std::string_view text) {
  return scheduler::Utf8ToUtf16(text);
}

std::string FromWide(std::u16string_view text) {
  return scheduler::Utf16ToUtf8(text);
}

}  // namespace vantor
