// The user's crontab as the scheduler keeps work items in it (CronScheduler.h), read and
// written through the crontab program (CrontabProgram.h).
//
// One work item is one block of lines:
//
//   # vantor-job quillonupdate.job
//   # vantor-comment Automatisches Patchen ...
//   # vantor-flags 0x00002000
//   # vantor-account anna
//   # vantor-begin 2024-05-07
//   # vantor-application /opt/app/vantor
//   # vantor-directory /opt/app/
//   # vantor-parameters "/update" "/v=dqv" "/g=1"
//   # vantor-env DISPLAY=:0
//   30 8 * * 2 cd '/opt/app/' && DISPLAY=':0' '/opt/app/vantor' '/update' '/v=dqv' '/g=1'
//
// A work item without a trigger has no schedule line; "# vantor-end" ends its block instead.
//
// The comment lines carry what cron itself has no place for (their values percent-encoded, so
// no value can end a line); the last line is the schedule: minute, hour, any day of the month,
// any month, the weekdays (0 = Sunday; "*" for a daily trigger).  Its command changes to the
// working directory and runs the application with the parameters, which are split by the
// Windows command-line rules and each quoted for the shell, so that the line runs exactly that
// program with exactly those arguments whatever characters they hold.  cron itself turns an
// unescaped "%" into a line break, so every "%" is written outside the shell quotes as "\%".
// A work item that runs only while its user is logged on carries the display variables of the
// session that created it (DISPLAY, XAUTHORITY, WAYLAND_DISPLAY), so that its windows can
// appear.
//
// A block is only the marker, its comment lines and, directly after them, a schedule line
// whose command is exactly the item's own; every other line of the table is the user's and is
// kept byte for byte, also one that follows a block whose schedule line was lost.
//
// What cron cannot carry out is refused when it is set (CheckCronTrigger), as the Windows
// scheduler refuses what it cannot: a weekly trigger without a day, or with a week interval
// other than 1, repetition within a day, end dates, random delays, disabled triggers, monthly,
// one-time and event triggers, values with line breaks (E_INVALIDARG).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scheduler/TaskScheduler.h"

namespace vantor::scheduler {

// One work item as its block holds it.
struct TCronWorkItem {
  std::string Name;
  std::string Comment;
  uint32_t Flags = 0;
  std::optional<std::string> Account;
  std::string Application;
  std::string WorkingDirectory;
  std::string Parameters;                // Windows-style command line
  std::vector<std::string> Environment;  // NAME=value of the session's display
  std::optional<TASK_TRIGGER> Trigger;
};

// A value that would end its line in the table (a line break or a NUL); such values are refused.
bool HasLineBreak(std::string_view value);

// The value quoted for the shell as it appears in the schedule line (cron's "%" escaped).
std::string QuoteForCron(std::string_view value);
// The command of the item's schedule line: into the working directory, the carried variables,
// the application and its arguments, each quoted for the shell.
std::string CronCommand(const TCronWorkItem& item);
// The block of a work item, each line ended by "\n".  Empty when a value cannot be written.
std::string RenderCronBlock(const TCronWorkItem& item);

// A table split into its work items and the lines around them.
struct TCronBlock {
  size_t FirstLine = 0;  // index of the marker line
  size_t LastLine = 0;   // index of the block's last line
  TCronWorkItem Item;
};
struct TCronTable {
  std::vector<std::string> Lines;  // each with its "\n", the last one maybe without
  std::vector<TCronBlock> Blocks;
};
TCronTable ParseCronTable(const std::string& table);

// The table without the blocks of that name, and with `block` (rendered) in the place of the
// first of them, or appended when there was none.  An empty block only removes.
std::string ReplaceCronBlocks(const TCronTable& table, const std::string& name,
                              const std::string& block);

// The trigger checks of SetTrigger: S_OK or E_INVALIDARG.
HRESULT CheckCronTrigger(const TASK_TRIGGER& trigger);

}  // namespace vantor::scheduler
