// The crontab backend against a table kept in a temporary file by a stand-in crontab program:
// foreign lines survive byte for byte, values reach the program exactly, the schedule reads
// back, and what cron cannot carry out is refused.
#include "platform/scheduler/posix/CronTable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "../../../fuzz/crontab_fuzz.h"
#include "platform/scheduler/posix/CronScheduler.h"
#include "support/ScriptSession.h"
#include "support/UpdateTestKit.h"

namespace vantor::scheduler {
namespace {

using testkit::ReadFile;
using testkit::WriteFile;

// "crontab -l" / "crontab -" over the file "table" beside the script.
const char* const kCrontabScript =
    "#!/bin/sh\n"
    "t=\"$(dirname \"$0\")/table\"\n"
    "case \"$1\" in\n"
    "  -l) if [ -f \"$t\" ]; then cat \"$t\"; else echo \"no crontab for tester\" >&2; exit 1; fi "
    ";;\n"
    "  -) cat > \"$t\" ;;\n"
    "  *) exit 2 ;;\n"
    "esac\n";

// What cron does to a command before the shell sees it: "\%" becomes "%", and an unescaped "%"
// ends the command (the rest would go to standard input).
std::string CronCommand(const std::string& command) {
  // The loop keeps one flag for the previous character. For a\%b%c, the backslash is copied and
  // sets the flag. The next % pops that backslash and is copied itself, b follows, and the
  // unescaped % stops the loop, leaving a%b.
  std::string out;
  bool escaped = false;
  for (char ch : command) {
    if (escaped) {
      // Only a backslash directly before % is dropped; before any other character it stays. In \\%
      // the second backslash uses up the flag, so the % still ends the command.
      if (ch == '%') out.pop_back();
      out += ch;
      escaped = false;
      continue;
    }
    if (ch == '\\') escaped = true;
    if (ch == '%') break;
    out += ch;
  }
  return out;
}

// The command part of a schedule line (after five fields).
std::string CommandOf(const std::string& line) {
  // Each pass skips the blanks before a field, then the field itself, so after five passes pos
  // sits just after the day-of-week field. For 59 23 * * 1,5 cd ..., the result starts at cd.
  size_t pos = 0;
  for (int field = 0; field < 5; ++field) {
    pos = line.find_first_not_of(" \t", pos);
    pos = line.find_first_of(" \t", pos);
  }
  return line.substr(line.find_first_not_of(" \t", pos));
}

// The trigger recurs every week, with a fixed begin date that TheItemReadsBack expects to read
// back. cbTriggerSize must be sizeof, because CheckCronTrigger refuses any other size.
TASK_TRIGGER Weekly(uint16_t days, int hour, int minute) {
  TASK_TRIGGER t{};
  t.cbTriggerSize = sizeof t;
  t.wBeginYear = 2024;
  t.wBeginMonth = 5;
  t.wBeginDay = 7;
  t.wStartHour = static_cast<uint16_t>(hour);
  t.wStartMinute = static_cast<uint16_t>(minute);
  t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  t.Type.Weekly.WeeksInterval = 1;
  t.Type.Weekly.rgfDaysOfTheWeek = days;
  return t;
}

// Each test gets its own scratch directory. The crontab script lives in bin/ and reads and writes
// the file table beside itself, so table_ is exactly what the scheduler stores. No table exists at
// the start, and the script answers -l with its no-crontab message.
class CronTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.Make("bin/crontab");
    WriteFile(program_, kCrontabScript);
    chmod(program_.c_str(), 0755);
    table_ = dir_.Path() + "bin/table";
    scheduler_ = CreateCronTaskScheduler(program_);
  }

  // A complete work item, stored.
  HRESULT StoreItem(const std::string& name, const std::string& app, const std::string& dir,
                    const std::string& params, const TASK_TRIGGER& trigger,
                    std::shared_ptr<ITask>* out = nullptr) {
    // The item is built in the order the scheduler needs: values first, then the account, then a
    // trigger, then Save through the persist interface. An account without a password is refused
    // while the flags are 0 and accepted once the logged-on flag is set.
    std::shared_ptr<ITask> task;
    EXPECT_EQ(scheduler_->NewWorkItem(Utf8ToUtf16(name), task), S_OK);
    task->SetApplicationName(Utf8ToUtf16(app));
    task->SetWorkingDirectory(Utf8ToUtf16(dir));
    task->SetParameters(Utf8ToUtf16(params));
    task->SetComment(u"Kommentar");
    task->SetFlags(0);
    EXPECT_EQ(task->SetAccountInformation(u"anna", nullptr), E_ACCESSDENIED)
        << "without the logged-on flag an account needs a password";
    task->SetFlags(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
    EXPECT_EQ(task->SetAccountInformation(u"anna", nullptr), S_OK);
    std::shared_ptr<ITaskTrigger> trig;
    // index starts at 9 so the check below proves that CreateTrigger writes the new trigger's
    // index, 0 for the first.
    uint16_t index = 9;
    EXPECT_EQ(task->CreateTrigger(index, trig), S_OK);
    EXPECT_EQ(index, 0);
    const HRESULT set = trig->SetTrigger(trigger);
    // A refused trigger returns here, before Save, so nothing reaches the table;
    // WhatCronCannotCarryOutIsRefused relies on this.
    if (set != S_OK) return set;
    std::shared_ptr<IPersistFile> persist;
    EXPECT_EQ(task->QueryPersistFile(persist), S_OK);
    if (out) *out = task;
    return persist->Save(nullptr, true);
  }

  // Enum is read one name at a time until Next stops returning S_OK, so the names come back in
  // table order.
  std::vector<std::string> Names() {
    std::shared_ptr<IEnumWorkItems> e;
    EXPECT_EQ(scheduler_->Enum(e), S_OK);
    std::vector<std::string> names;
    std::vector<std::u16string> got;
    uint32_t n = 0;
    while (e->Next(1, got, n) == S_OK) names.push_back(Utf16ToUtf8(got.at(0)));
    return names;
  }

  // The schedule line is the last line of the table's only block.
  std::string ScheduleLine() {
    const TCronTable t = ParseCronTable(ReadFile(table_));
    EXPECT_EQ(t.Blocks.size(), 1u);
    return t.Lines.at(t.Blocks.at(0).LastLine);
  }

  testkit::TScratchDir dir_;
  std::string program_;
  std::string table_;
  std::shared_ptr<ITaskScheduler> scheduler_;
};

// The foreign part mixes a comment, a variable, an empty line, a CRLF line, trailing blanks and a
// % inside quotes. Each must come back unchanged in front of the item.
TEST_F(CronTableTest, ForeignLinesAreKeptByteForByte) {
  const std::string foreign =
      "# m h  dom mon dow   command\n"
      "MAILTO=\"ops@example.org\"\n"
      "\n"
      "*/5 * * * * /usr/bin/backup --quiet  >/dev/null 2>&1\r\n"
      "\t# indented comment with trailing blanks   \n"
      "@reboot echo 'a%b'\n";
  WriteFile(table_, foreign);
  ASSERT_EQ(StoreItem("quillonupdate.job", "/opt/app/vantor", "/opt/app/", "\"/update\"",
                      Weekly(TASK_TUESDAY, 8, 30)),
            S_OK);
  const std::string stored = ReadFile(table_);
  ASSERT_EQ(stored.substr(0, foreign.size()), foreign);
  // The leading line break proves the item's line starts a line, with cron's minute, hour and day
  // order: Tuesday at 8:30 gives 30 8 * * 2.
  EXPECT_NE(stored.find("\n30 8 * * 2 cd '/opt/app/' && "), std::string::npos) << stored;

  // Replacing keeps the item's place and everything around it.
  WriteFile(table_, stored + "0 3 * * * /usr/bin/after\n");
  // Storing under the same name replaces the item in place, so the job appended after it stays
  // last. Its 25 characters are exactly the table's tail.
  ASSERT_EQ(StoreItem("quillonupdate.job", "/opt/app/vantor", "/opt/app/", "\"/update\"",
                      Weekly(TASK_FRIDAY, 6, 0)),
            S_OK);
  const std::string replaced = ReadFile(table_);
  EXPECT_EQ(replaced.substr(0, foreign.size()), foreign);
  EXPECT_NE(replaced.find("\n0 6 * * 5 "), std::string::npos);
  EXPECT_EQ(replaced.find("30 8 * * 2"), std::string::npos);
  EXPECT_EQ(replaced.substr(replaced.size() - 25), "0 3 * * * /usr/bin/after\n");

  // Deleting removes only the item's lines, and a second delete finds nothing.
  EXPECT_EQ(scheduler_->Delete(u"quillonupdate.job"), S_OK);
  EXPECT_EQ(ReadFile(table_), foreign + "0 3 * * * /usr/bin/after\n");
  EXPECT_EQ(scheduler_->Delete(u"quillonupdate.job"), E_FILE_NOT_FOUND);
}

TEST_F(CronTableTest, ATableWithoutFinalLineBreakGetsOneBeforeTheItem) {
  // The table has no final line break. The first 38 bytes are the 20-byte foreign line with an
  // added line break, the 17-byte header line and the start of the next block line.
  WriteFile(table_, "0 1 * * * /bin/true");
  ASSERT_EQ(StoreItem("job", "/bin/x", "/", "", Weekly(TASK_SUNDAY, 0, 0)), S_OK);
  const std::string stored = ReadFile(table_);
  EXPECT_EQ(stored.substr(0, 38), "0 1 * * * /bin/true\n# vantor-job job\n#");
}

// The script's no-crontab answer reads as an empty list. A program that cannot be found means no
// scheduler, and any other failure of the program gives E_FAIL.
TEST_F(CronTableTest, NoTableReadsAsEmptyAndAMissingProgramAsNoScheduler) {
  EXPECT_TRUE(Names().empty());
  std::shared_ptr<IEnumWorkItems> e;
  EXPECT_EQ(CreateCronTaskScheduler(dir_.Path() + "no-such-crontab")->Enum(e),
            SCHED_E_SERVICE_NOT_INSTALLED);
  WriteFile(dir_.Path() + "bin/failing", "#!/bin/sh\necho broken >&2\nexit 3\n");
  chmod((dir_.Path() + "bin/failing").c_str(), 0755);
  EXPECT_EQ(CreateCronTaskScheduler(dir_.Path() + "bin/failing")->Enum(e), E_FAIL);
}

// Every value runs exactly: the application, its working directory and each argument, whatever
// blanks, quotes, dollar signs, per-cent signs, backslashes and back quotes they hold.
TEST_F(CronTableTest, TheScheduleLineRunsExactlyTheProgramWithItsArguments) {
  // The directory and file name hold quotes, dollar signs, back quotes, % and a backslash. MakeDir
  // returns the path with a trailing separator.
  const std::string dir = dir_.MakeDir("we'ird $HOME `x` 100% \\q");
  const std::string app = dir + "rec \"o'rd\" $PATH %d.sh";
  WriteFile(app,
            "#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\n"
            "pwd > \"$out\"\nfor a in \"$@\"; do printf '%s|\\n' \"$a\" >> \"$out\"; done\n");
  chmod(app.c_str(), 0755);
  // Windows-style parameters: quotes group, \" is a literal quote.
  const std::string params =
      "\"/update\" \"/v=d q\" \"a\\\"b\" 'single' $(id) `id` 50% \"x\\\\%y\" \\\\%\\\\ ;&|";
  ASSERT_EQ(StoreItem("job", app, dir, params, Weekly(TASK_MONDAY | TASK_FRIDAY, 23, 59)), S_OK);

  const std::string line = ScheduleLine();
  // Monday and Friday at 23:59 become 59 23 * * 1,5.
  ASSERT_EQ(line.substr(0, 15), "59 23 * * 1,5 c") << line;
  // What cron itself would remove is removed first, and the line's own line break is dropped so
  // the shell sees just the command.
  std::string command = CronCommand(CommandOf(line));
  if (!command.empty() && command.back() == '\n') command.pop_back();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child starts in /, so pwd can only print the item's directory if the command's own cd
    // took effect.
    chdir("/");
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  // The first line of args.txt is the working directory. Each argument follows with a | marking
  // its end, so trailing blanks or an empty argument would show.
  std::string expectedDir = dir;
  expectedDir.pop_back();  // pwd prints no trailing separator
  EXPECT_EQ(ReadFile(dir + "args.txt"), expectedDir +
                                            "\n/update|\n/v=d q|\na\"b|\n'single'|\n$(id)|\n"
                                            "`id`|\n50%|\nx\\\\%y|\n\\\\%\\\\|\n;&||\n");
}

// Two items are stored and listed in their order in the table. The first is read back through the
// scheduler interfaces and then straight from the parsed table, with its parameters kept verbatim.
TEST_F(CronTableTest, TheItemReadsBack) {
  ASSERT_EQ(StoreItem("one", "/bin/a", "/tmp/", "\"/update\" \"/v=jw\" \"/g=1\"",
                      Weekly(TASK_SATURDAY, 7, 5)),
            S_OK);
  ASSERT_EQ(StoreItem("two", "/bin/b", "/", "", Weekly(TASK_SUNDAY | TASK_WEDNESDAY, 12, 0)), S_OK);
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));

  std::shared_ptr<ITask> task;
  ASSERT_EQ(scheduler_->Activate(u"one", task), S_OK);
  std::shared_ptr<ITaskTrigger> trigger;
  ASSERT_EQ(task->GetTrigger(0, trigger), S_OK);
  TASK_TRIGGER t{};
  ASSERT_EQ(trigger->GetTrigger(t), S_OK);
  EXPECT_EQ(t.TriggerType, TASK_TIME_TRIGGER_WEEKLY);
  EXPECT_EQ(t.Type.Weekly.rgfDaysOfTheWeek, TASK_SATURDAY);
  EXPECT_EQ(t.wStartHour, 7);
  EXPECT_EQ(t.wStartMinute, 5);
  EXPECT_EQ(t.wBeginYear, 2024);
  EXPECT_EQ(t.wBeginMonth, 5);
  EXPECT_EQ(t.wBeginDay, 7);
  EXPECT_EQ(task->GetTrigger(1, trigger), SCHED_E_TRIGGER_NOT_FOUND);

  const TCronTable parsed = ParseCronTable(ReadFile(table_));
  ASSERT_EQ(parsed.Blocks.size(), 2u);
  const TCronWorkItem& item = parsed.Blocks[0].Item;
  EXPECT_EQ(item.Comment, "Kommentar");
  EXPECT_EQ(item.Account, "anna");
  EXPECT_EQ(item.Flags, TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
  EXPECT_EQ(item.Application, "/bin/a");
  EXPECT_EQ(item.WorkingDirectory, "/tmp/");
  EXPECT_EQ(item.Parameters, "\"/update\" \"/v=jw\" \"/g=1\"");
  // Lookup is by exact name, so a different case finds nothing.
  EXPECT_EQ(scheduler_->Activate(u"three", task), E_FILE_NOT_FOUND);
  EXPECT_EQ(scheduler_->Activate(u"ONE", task), E_FILE_NOT_FOUND) << "names keep their case";
}

TEST_F(CronTableTest, HandEditedSchedulesRead) {
  struct Case {
    const char* line;
    bool trigger;
    TASK_TRIGGER_TYPE type;
    uint16_t days;
  };
  const Case cases[] = {
      {"15 6 * * 1-5 cd '/' && '/bin/x'\n", true, TASK_TIME_TRIGGER_WEEKLY, 0x3E},
      {"15 6 * * 0,7 cd '/' && '/bin/x'\n", true, TASK_TIME_TRIGGER_WEEKLY, 0x01},
      {"15 6 * * * cd '/' && '/bin/x'\n", true, TASK_TIME_TRIGGER_DAILY, 0},
      {"15 6 1 * 2 cd '/' && '/bin/x'\n", false, TASK_TIME_TRIGGER_ONCE, 0},
      {"*/5 6 * * 2 cd '/' && '/bin/x'\n", false, TASK_TIME_TRIGGER_ONCE, 0},
      {"15 6 * * 9 cd '/' && '/bin/x'\n", false, TASK_TIME_TRIGGER_ONCE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TCronTable t = ParseCronTable(
        std::string("# vantor-job j\n# vantor-begin 2024-01-02\n# vantor-application /bin/x\n"
                    "# vantor-directory /\n") +
        c.line);
    ASSERT_EQ(t.Blocks.size(), 1u);
    EXPECT_EQ(t.Blocks[0].LastLine, 4u) << "the schedule line belongs to the item";
    ASSERT_EQ(t.Blocks[0].Item.Trigger.has_value(), c.trigger);
    if (!c.trigger) continue;
    EXPECT_EQ(t.Blocks[0].Item.Trigger->TriggerType, c.type);
    EXPECT_EQ(t.Blocks[0].Item.Trigger->Type.Weekly.rgfDaysOfTheWeek, c.days);
    EXPECT_EQ(t.Blocks[0].Item.Trigger->wStartHour, 6);
  }
}

// A block whose schedule line was lost (a hand edit, another tool) never takes a line of the
// user's own as its schedule, whether a blank line stands between them or not: the user's line
// is not shown as the item's time, and deleting or replacing the item keeps it byte for byte.
TEST_F(CronTableTest, ALostScheduleLineNeverTakesAForeignLine) {
  const std::string block =
      "# vantor-job quillonupdate.job\n# vantor-comment c\n# vantor-application /opt/app/vantor\n"
      "# vantor-directory /opt/app/\n";
  const char* const foreignLines[] = {
      "0 1 * * * /usr/bin/backup\n",
      "30 8 * * 2 cd '/opt/app/' && '/opt/app/vantor' --other\n",
      "* * * * * cd '/opt/app/' && '/opt/app/vantor'; rm -f /tmp/x\n",
      "\n0 1 * * * /usr/bin/backup\n",
  };
  for (const char* foreign : foreignLines) {
    SCOPED_TRACE(foreign);
    const TCronTable t = ParseCronTable(block + foreign);
    ASSERT_EQ(t.Blocks.size(), 1u);
    EXPECT_EQ(t.Blocks[0].LastLine, 3u);
    // Reading, deleting and storing are each checked. The foreign line must never become the
    // item's trigger, must survive a delete byte for byte, and must still be in the table after a
    // new schedule line is written.
    EXPECT_FALSE(t.Blocks[0].Item.Trigger);

    WriteFile(table_, block + foreign);
    EXPECT_EQ(Names(), std::vector<std::string>{"quillonupdate.job"});
    ASSERT_EQ(scheduler_->Delete(u"quillonupdate.job"), S_OK);
    EXPECT_EQ(ReadFile(table_), foreign);

    WriteFile(table_, block + foreign);
    ASSERT_EQ(StoreItem("quillonupdate.job", "/opt/app/vantor", "/opt/app/", "",
                        Weekly(TASK_MONDAY, 9, 15)),
              S_OK);
    const std::string stored = ReadFile(table_);
    EXPECT_NE(stored.find(foreign), std::string::npos) << stored;
    const TCronTable again = ParseCronTable(stored);
    ASSERT_EQ(again.Blocks.size(), 1u);
    ASSERT_TRUE(again.Blocks[0].Item.Trigger);
    EXPECT_EQ(again.Blocks[0].Item.Trigger->wStartHour, 9);
  }
}

// Starting from a trigger that passes, each case changes one field. Every change must be refused,
// whether it is a day mask cron cannot express, a time out of range, an impossible begin date, an
// end date, a repetition, a flag, or a type other than weekly.
TEST_F(CronTableTest, WhatCronCannotCarryOutIsRefused) {
  TASK_TRIGGER ok = Weekly(TASK_MONDAY, 1, 2);
  EXPECT_EQ(CheckCronTrigger(ok), S_OK);
  struct Case {
    const char* name;
    std::function<void(TASK_TRIGGER&)> change;
  };
  const Case cases[] = {
      {"no day", [](TASK_TRIGGER& t) { t.Type.Weekly.rgfDaysOfTheWeek = 0; }},
      {"unknown day bit", [](TASK_TRIGGER& t) { t.Type.Weekly.rgfDaysOfTheWeek = 0x80; }},
      {"every second week", [](TASK_TRIGGER& t) { t.Type.Weekly.WeeksInterval = 2; }},
      {"hour", [](TASK_TRIGGER& t) { t.wStartHour = 24; }},
      {"minute", [](TASK_TRIGGER& t) { t.wStartMinute = 60; }},
      {"size", [](TASK_TRIGGER& t) { t.cbTriggerSize = 40; }},
      {"begin date", [](TASK_TRIGGER& t) { t.wBeginDay = 31, t.wBeginMonth = 2; }},
      {"end date", [](TASK_TRIGGER& t) { t.wEndYear = 2030; }},
      {"repetition", [](TASK_TRIGGER& t) { t.MinutesInterval = 10, t.MinutesDuration = 60; }},
      {"disabled", [](TASK_TRIGGER& t) { t.rgFlags = 4; }},
      {"once", [](TASK_TRIGGER& t) { t.TriggerType = TASK_TIME_TRIGGER_ONCE; }},
      {"monthly", [](TASK_TRIGGER& t) { t.TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TASK_TRIGGER t = ok;
    c.change(t);
    EXPECT_EQ(CheckCronTrigger(t), E_INVALIDARG);
  }
  // Through the interface: the refused trigger is not stored, and nothing reaches the table.
  EXPECT_EQ(StoreItem("job", "/bin/x", "/", "", Weekly(0, 1, 2)), E_INVALIDARG);
  EXPECT_TRUE(ParseCronTable(ReadFile(table_)).Blocks.empty());

  // Refusals come from the item itself as well. A line break in the parameters, an empty name, a
  // missing application and then a missing account each stop the item, in that order of checks.
  std::shared_ptr<ITask> task;
  ASSERT_EQ(scheduler_->NewWorkItem(u"job", task), S_OK);
  EXPECT_EQ(task->SetParameters(u"a\nb"), E_INVALIDARG) << "a line break would end the line";
  EXPECT_EQ(scheduler_->NewWorkItem(u"", task), E_INVALIDARG);
  ASSERT_EQ(scheduler_->NewWorkItem(u"job", task), S_OK);
  std::shared_ptr<IPersistFile> persist;
  task->QueryPersistFile(persist);
  EXPECT_EQ(persist->Save(nullptr, true), SCHED_E_TASK_NOT_READY) << "no application";
  task->SetApplicationName(u"/bin/x");
  EXPECT_EQ(persist->Save(nullptr, true), SCHED_E_ACCOUNT_INFORMATION_NOT_SET);
}

// DISPLAY and XAUTHORITY are set only while the item is stored, yet both reach the line. This
// shows they are taken when storing, and each value is single-quoted so the blank in the path
// stays one word.
TEST_F(CronTableTest, TheSessionsDisplayTravelsWithALoggedOnItem) {
  setenv("DISPLAY", ":7", 1);
  setenv("XAUTHORITY", "/home/a b/.Xauthority", 1);
  ASSERT_EQ(StoreItem("job", "/bin/x", "/", "", Weekly(TASK_MONDAY, 1, 2)), S_OK);
  unsetenv("DISPLAY");
  unsetenv("XAUTHORITY");
  EXPECT_NE(ScheduleLine().find("&& DISPLAY=':7' XAUTHORITY='/home/a b/.Xauthority' '/bin/x'"),
            std::string::npos)
      << ScheduleLine();
  // The stored item reads back with its own line as its schedule.
  const TCronTable t = ParseCronTable(ReadFile(table_));
  ASSERT_EQ(t.Blocks.size(), 1u);
  EXPECT_TRUE(t.Blocks[0].Item.Trigger);
}

// The vendor host travels with every item (a scheduled run must reach the same server); the
// display only with one that runs while its user is logged on.
TEST_F(CronTableTest, TheVendorHostTravelsWithEveryItem) {
  setenv("DISPLAY", ":7", 1);
  setenv("VANTOR_VENDOR_HOST", "updates.example.org:8080", 1);
  std::shared_ptr<ITask> task;
  ASSERT_EQ(scheduler_->NewWorkItem(u"job", task), S_OK);
  unsetenv("DISPLAY");
  unsetenv("VANTOR_VENDOR_HOST");
  task->SetApplicationName(u"/bin/x");
  task->SetFlags(0);
  ASSERT_EQ(task->SetAccountInformation(u"anna", nullptr), E_ACCESSDENIED);
  const std::u16string password = u"secret";
  ASSERT_EQ(task->SetAccountInformation(u"anna", &password), S_OK);
  std::shared_ptr<ITaskTrigger> trigger;
  uint16_t index = 0;
  ASSERT_EQ(task->CreateTrigger(index, trigger), S_OK);
  ASSERT_EQ(trigger->SetTrigger(Weekly(TASK_MONDAY, 1, 2)), S_OK);
  std::shared_ptr<IPersistFile> persist;
  ASSERT_EQ(task->QueryPersistFile(persist), S_OK);
  ASSERT_EQ(persist->Save(nullptr, true), S_OK);
  const std::string line = ScheduleLine();
  EXPECT_NE(line.find("VANTOR_VENDOR_HOST='updates.example.org:8080' '/bin/x'"), std::string::npos)
      << line;
  EXPECT_EQ(line.find("DISPLAY"), std::string::npos) << line;
}

// The session answers with new days and time. The recorded event shows the dialog was offered the
// item's current Monday at 01:02 and reported ok, and the line changes to Tuesday and Thursday at
// 8:30.
TEST_F(CronTableTest, ThePropertyDialogChangesDaysAndTime) {
  std::shared_ptr<ITask> task;
  ASSERT_EQ(StoreItem("job", "/bin/x", "/", "", Weekly(TASK_MONDAY, 1, 2), &task), S_OK);
  {
    testkit::TScriptSession script({"props Dienstag,Donnerstag 08:30"});
    EXPECT_EQ(task->EditWorkItem(nullptr, 0), S_OK);
    ASSERT_EQ(script.Events("props").size(), 1u);
    EXPECT_EQ(script.Events("props")[0],
              "{\"ev\":\"props\",\"name\":\"job\",\"days\":\"Montag\",\"time\":\"01:02\","
              "\"answer\":\"ok\"}");
  }
  EXPECT_EQ(ScheduleLine().substr(0, 15), "30 8 * * 2,4 cd");
  {
    // Cancel and an unknown day name both return S_OK from EditWorkItem, yet leave the stored
    // schedule unchanged.
    testkit::TScriptSession script({"props cancel"});
    EXPECT_EQ(task->EditWorkItem(nullptr, 0), S_OK);
  }
  {
    testkit::TScriptSession script({"props Mondtag 08:30"});
    EXPECT_EQ(task->EditWorkItem(nullptr, 0), S_OK);
    EXPECT_NE(script.Events("props").at(0).find("\"answer\":\"invalid\""), std::string::npos);
  }
  EXPECT_EQ(ScheduleLine().substr(0, 15), "30 8 * * 2,4 cd");
}

}  // namespace
}  // namespace vantor::scheduler

namespace vantor::scheduler {
namespace {

// The working directory is written as ./- so cd does not read - as an option. The zero hour and
// minute of the trigger render as 0 0.
TEST(CronBlock, AWorkingDirectoryStartingWithADashIsNotAnOption) {
  TCronWorkItem item;
  item.Name = "j";
  item.Application = "/bin/x";
  item.WorkingDirectory = "-";
  TASK_TRIGGER t{};
  t.Type.Weekly.rgfDaysOfTheWeek = TASK_MONDAY;
  t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  item.Trigger = t;
  EXPECT_NE(RenderCronBlock(item).find("0 0 * * 1 cd './-' && '/bin/x'\n"), std::string::npos)
      << RenderCronBlock(item);
}

// ---- found by fuzzing (fuzz/regress/crontab/) ----

TEST(CronBlock, AnEnvironmentLineThatIsNoVariableIsNotTakenIn) {
  // Only a well-formed NAME=value line is taken in. A name containing blanks and a line without =
  // are dropped.
  const TCronTable t = ParseCronTable(
      "# vantor-job j\n# vantor-env NOT A NAME=x\n# vantor-env DISPLAY=:0\n# vantor-env X\n");
  ASSERT_EQ(t.Blocks.size(), 1u);
  EXPECT_EQ(t.Blocks[0].Item.Environment, std::vector<std::string>{"DISPLAY=:0"});
}

// A block without a schedule line (a work item without trigger, or a damaged table) must not
// take in the lines that come to stand after it.
TEST(CronBlock, ABlockWithoutScheduleLineKeepsItsEnd) {
  // With no trigger the rendered block has no schedule line and closes with an end line. The
  // foreign lines after it, even one shaped like a block comment, stay outside the block.
  TCronWorkItem item;
  item.Name = "j";
  item.Comment = "first";
  const std::string block = RenderCronBlock(item);
  EXPECT_TRUE(block.ends_with("# vantor-end\n")) << block;
  const std::string foreign = "# vantor-comment not ours\n30 8 * * 2 /bin/users-own-job\n";
  const TCronTable t = ParseCronTable(block + foreign);
  ASSERT_EQ(t.Blocks.size(), 1u);
  EXPECT_EQ(t.Blocks[0].Item.Comment, "first");
  EXPECT_FALSE(t.Blocks[0].Item.Trigger);

  // An older block without its end line, then ours, then the user's job: removing ours must
  // not hand the user's job to the older block (where a later rewrite would drop it).
  const std::string older = "# vantor-job old\n# vantor-comment x\n";
  TCronWorkItem ours = item;
  ours.Name = "ours";
  const std::string table = older + RenderCronBlock(ours) + "30 8 * * 2 /bin/users-own-job\n";
  const std::string rewritten = ReplaceCronBlocks(ParseCronTable(table), "ours", "");
  EXPECT_EQ(rewritten, older + "# vantor-end\n30 8 * * 2 /bin/users-own-job\n");
  const TCronTable after = ParseCronTable(rewritten);
  ASSERT_EQ(after.Blocks.size(), 1u);
  EXPECT_FALSE(after.Blocks[0].Item.Trigger);
  EXPECT_EQ(ReplaceCronBlocks(after, "old", ""), "30 8 * * 2 /bin/users-own-job\n");
}

TEST(CronBlock, KeptFuzzInputsKeepEveryProperty) {
  // The regression inputs are found two directories above VANTOR_TEST_DATA. CheckCrontabInput
  // returns an empty string when every property holds, and the count check makes sure the
  // directory actually held inputs.
  const auto dir = std::filesystem::path(VANTOR_TEST_DATA).parent_path().parent_path() / "fuzz" /
                   "regress" / "crontab";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string input = testkit::ReadFile(entry.path().string());
    EXPECT_EQ(fuzz::CheckCrontabInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()),
              "");
    ++count;
  }
  EXPECT_GE(count, 3);
}

}  // namespace
}  // namespace vantor::scheduler
