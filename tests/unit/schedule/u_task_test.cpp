// The weekly work item against a scheduler fake that can fail at every step: the messages
// handed back, the settings and the trigger written, and how a stored item reads back.
#include "schedule/u_task.h"

#include <gtest/gtest.h>

#include <ctime>

#include "schedule/AuxProcs.h"
#include "support/FakeScheduler.h"
#include "support/SystemKit.h"
#include "update/u_globalonline.h"

namespace vantor {
namespace {

using namespace scheduler;
using testkit::TFakeWorkItem;

// The job name is compared with its letter case, so "QuillonUpdate.job" is a different item.
const std::u16string kJob = u"quillonupdate.job";

class TaskTest : public ::testing::Test {
 protected:
  // The logon name "anna" becomes the account of every created item.
  void SetUp() override {
    SetLogonNameSource([] { return std::optional<std::string>("anna"); });
  }
  void TearDown() override { SetLogonNameSource({}); }

  // A stored work item as the property dialog may leave it.
  void StoreItem(const std::u16string& name, const TASK_TRIGGER* trigger) {
    TFakeWorkItem item;
    item.Name = name;
    if (trigger) item.Triggers.push_back(*trigger);
    fake_.State().Stored.push_back(item);
  }

  // The defaults create the item for day 3, Tuesday, at 08:30. The message text stays the same
  // whatever day is passed.
  std::string Create(int day = 3, int hour = 8, int minute = 30) {
    return CreateTask(day, "dqv", "Update startet Dienstag um 08:30", {hour, minute, 0});
  }

  testkit::TFakeSchedulerInstall fake_;
};

// The trigger begins today by local time and has no end date, duration, interval, flags or random
// delay. The account is the logon name, and no password is given.
TEST_F(TaskTest, CreateStoresTheWeeklyItemWithTheUpdateCommandLine) {
  EXPECT_EQ(CreateTask(3, "jw", "Update startet Dienstag um 08:30", {8, 30, 0}),
            "Task wurde in Windows - Taskplaner gestellt!\rUpdate startet Dienstag um 08:30");
  ASSERT_EQ(fake_.State().Stored.size(), 1u);
  const TFakeWorkItem& item = fake_.State().Stored[0];
  EXPECT_EQ(item.Name, kJob);
  EXPECT_EQ(FromWide(item.Application), testkit::OwnProgramFile());
  EXPECT_EQ(FromWide(item.WorkingDirectory), ProgramFileDirectory());
  EXPECT_EQ(FromWide(item.Parameters), "\"/update\" \"/v=jw\" \"/g=1\"");
  EXPECT_EQ(FromWide(item.Comment), "Automatisches Patchen von Quillon - Programmen");
  EXPECT_EQ(item.Flags, 0x2000u);
  EXPECT_EQ(FromWide(item.Account), "anna");
  EXPECT_FALSE(item.PasswordGiven);

  ASSERT_EQ(item.Triggers.size(), 1u);
  const TASK_TRIGGER& t = item.Triggers[0];
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  EXPECT_EQ(t.cbTriggerSize, 48);
  EXPECT_EQ(t.wBeginYear, today.tm_year + 1900);
  EXPECT_EQ(t.wBeginMonth, today.tm_mon + 1);
  EXPECT_EQ(t.wBeginDay, today.tm_mday);
  EXPECT_EQ(t.wEndYear + t.wEndMonth + t.wEndDay, 0);
  EXPECT_EQ(t.wStartHour, 8);
  EXPECT_EQ(t.wStartMinute, 30);
  EXPECT_EQ(t.MinutesDuration + t.MinutesInterval + t.rgFlags, 0u);
  EXPECT_EQ(t.TriggerType, TASK_TIME_TRIGGER_WEEKLY);
  EXPECT_EQ(t.Type.Weekly.WeeksInterval, 1);
  EXPECT_EQ(t.Type.Weekly.rgfDaysOfTheWeek, TASK_TUESDAY);
  EXPECT_EQ(t.Reserved1 + t.Reserved2 + t.wRandomMinutesInterval, 0);
}

TEST_F(TaskTest, DayNumbersMapToDayBitsAndBack) {
  struct Case {
    int day;
    uint16_t bit;
  };
  // Day n maps to bit 1 << (n - 1): 1 gives 0x01, 2 gives 0x02 and 7 gives 0x40. ReadTask turns
  // the bit back into the same day number. Each Create replaces the last item, so one stays.
  for (const Case c : {Case{1, 0x01}, Case{2, 0x02}, Case{7, 0x40}}) {
    SCOPED_TRACE(c.day);
    ASSERT_NE(Create(c.day), "");
    ASSERT_EQ(fake_.State().Stored.size(), 1u);
    EXPECT_EQ(fake_.State().Stored[0].Triggers[0].Type.Weekly.rgfDaysOfTheWeek, c.bit);
    int day = -1, hour = -1, minute = -1;
    EXPECT_TRUE(ReadTask(day, hour, minute));
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(hour, 8);
    EXPECT_EQ(minute, 30);
  }
}

// Seconds are not rounded: 07:05:59 is stored as 07:05.
TEST_F(TaskTest, SecondsAreDropped) {
  CreateTask(2, "dqv", "x", {7, 5, 59});
  const TASK_TRIGGER& t = fake_.State().Stored.at(0).Triggers.at(0);
  EXPECT_EQ(t.wStartHour, 7);
  EXPECT_EQ(t.wStartMinute, 5);
}

TEST_F(TaskTest, ADayOutsideTheWeekIsRefusedAndLeavesNoItem) {
  StoreItem(kJob, nullptr);  // an older item is deleted first
  // Days 0 and 8 fall outside 1 to 7. The older item is deleted before the refusal, so the store
  // is empty after each try.
  for (int day : {0, 8}) {
    EXPECT_EQ(Create(day), "Die übergebenen Alarmdaten sind nicht plausibel.");
    EXPECT_TRUE(fake_.State().Stored.empty());
  }
}

// Day 5 maps to TASK_THURSDAY. Only the second creation finds an item to delete, and the scheduler
// object is reused rather than created again.
TEST_F(TaskTest, ASecondCreationReplacesTheFirst) {
  Create(2, 6, 0);
  Create(5, 21, 45);
  ASSERT_EQ(fake_.State().Stored.size(), 1u);
  EXPECT_EQ(fake_.State().DeleteCalls, 1);  // the first creation found nothing to delete
  const TASK_TRIGGER& t = fake_.State().Stored[0].Triggers.at(0);
  EXPECT_EQ(t.Type.Weekly.rgfDaysOfTheWeek, TASK_THURSDAY);
  EXPECT_EQ(t.wStartHour, 21);
  EXPECT_EQ(fake_.State().CreateInstanceCalls, 1);  // the scheduler object is created once
}

// With a name that differs only in case, ReadTask finds nothing. DeleteTask hands back an empty
// message without deleting, and the stored item stays.
TEST_F(TaskTest, TheNameIsMatchedWithItsLetterCase) {
  StoreItem(u"QuillonUpdate.job", nullptr);
  int day = 0, hour = 0, minute = 0;
  EXPECT_FALSE(ReadTask(day, hour, minute));
  EXPECT_EQ(DeleteTask(), "");
  EXPECT_EQ(fake_.State().DeleteCalls, 0);
  EXPECT_EQ(fake_.State().Stored.size(), 1u);
}

// A weekly trigger on two days leaves the day argument as passed, but still sets the hour and
// minute.
TEST_F(TaskTest, ReadBackOfTriggersTheDialogCannotShowFully) {
  TASK_TRIGGER twoDays{};
  twoDays.wStartHour = 9;
  twoDays.wStartMinute = 15;
  twoDays.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  twoDays.Type.Weekly.WeeksInterval = 1;
  twoDays.Type.Weekly.rgfDaysOfTheWeek = TASK_MONDAY | TASK_THURSDAY;
  StoreItem(kJob, &twoDays);
  int day = 4, hour = -1, minute = -1;
  EXPECT_TRUE(ReadTask(day, hour, minute));
  EXPECT_EQ(day, 4) << "several days deliver no day number";
  EXPECT_EQ(hour, 9);
  EXPECT_EQ(minute, 15);

  fake_.State().Stored.clear();
  // A daily trigger sets the day to 0 and the hour from the trigger.
  TASK_TRIGGER daily{};
  daily.wStartHour = 6;
  daily.TriggerType = TASK_TIME_TRIGGER_DAILY;
  daily.Type.Daily.DaysInterval = 1;
  StoreItem(kJob, &daily);
  day = 4;
  EXPECT_TRUE(ReadTask(day, hour, minute));
  EXPECT_EQ(day, 0);
  EXPECT_EQ(hour, 6);
}

// An item without a trigger, or one that cannot be opened, still counts as found. The arguments
// keep their values in both cases.
TEST_F(TaskTest, AListedItemThatCannotBeOpenedIsFoundWithoutValues) {
  StoreItem(kJob, nullptr);
  int day = -1, hour = -1, minute = -1;
  EXPECT_TRUE(ReadTask(day, hour, minute)) << "no trigger";
  EXPECT_EQ(hour, -1);
  fake_.State().FailActivate = E_ACCESSDENIED;
  EXPECT_TRUE(ReadTask(day, hour, minute)) << "cannot be opened";
  EXPECT_EQ(day, -1);
}

// A failed enumeration and a failed service start both read as no item. ReadTask hands back no
// message, only false.
TEST_F(TaskTest, AnUnreachableSchedulerReadsAsNoItem) {
  StoreItem(kJob, nullptr);
  int day = 0, hour = 0, minute = 0;
  fake_.State().FailEnum = E_ACCESSDENIED;
  EXPECT_FALSE(ReadTask(day, hour, minute));
  fake_.State().FailEnum = 0;
  fake_.ServiceRunning = false;
  fake_.ServiceStartResult = 5;
  EXPECT_FALSE(ReadTask(day, hour, minute));
}

// Deleting when there is no item hands back an empty message. With an item, it removes the item
// and also hands back an empty message.
TEST_F(TaskTest, DeleteWithoutItemSucceedsSilently) {
  EXPECT_EQ(DeleteTask(), "");
  StoreItem(kJob, nullptr);
  EXPECT_EQ(DeleteTask(), "");
  EXPECT_TRUE(fake_.State().Stored.empty());
}

// The service is started once when it is not running. Without an installed service, the start
// reports 1060, shown in hex as 00000424.
TEST_F(TaskTest, TheSchedulerServiceIsStartedWhenNotRunning) {
  fake_.ServiceRunning = false;
  EXPECT_EQ(DeleteTask(), "");
  EXPECT_EQ(fake_.ServiceStartCalls, 1);
  fake_.ServiceInstalled = false;
  EXPECT_EQ(DeleteTask(), "Task Scheduler konnte nicht gestartet werden. Fehler : 00000424");
}

// Each failing step and the message the operation hands back.
struct FailureCase {
  const char* name;
  std::function<void(testkit::TFakeSchedulerInstall&)> arrange;
  std::function<std::string()> act;
  std::string message;
  size_t itemsLeft;
};

class TaskFailureTest : public TaskTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TaskFailureTest, HandsBackItsMessage) {
  const FailureCase& c = GetParam();
  c.arrange(fake_);
  EXPECT_EQ(c.act(), c.message);
  EXPECT_EQ(fake_.State().Stored.size(), c.itemsLeft);
}

// This runs the same call as the fixture's Create, as a free function for the case table.
std::string CreateDefault() {
  return CreateTask(3, "dqv", "Update startet Dienstag um 08:30", {8, 30, 0});
}
std::string EditDefault() {
  return EditTask(nullptr);
}
void WithItem(testkit::TFakeSchedulerInstall& f) {
  TFakeWorkItem item;
  item.Name = kJob;
  f.State().Stored.push_back(item);
}

// A failed delete leaves its item, so itemsLeft is 1. In "Account", the old item is deleted before
// the new one fails, leaving 0. An unknown SetTrigger code hands back an empty message, unless an
// earlier delete failure was reported. "ActivateEdit" has no stored item, so activation fails with
// 80070002.
INSTANTIATE_TEST_SUITE_P(
    Steps, TaskFailureTest,
    ::testing::Values(
        FailureCase{"StartDelete",
                    [](auto& f) { f.ServiceRunning = false, f.ServiceStartResult = 5; }, DeleteTask,
                    "Task Scheduler konnte nicht gestartet werden. Fehler : 00000005", 0},
        FailureCase{"InitDelete", [](auto& f) { f.State().FailCreateInstance = Code(0x80040154); },
                    DeleteTask,
                    "Task Scheduler konnte nicht initialisiert werden. Fehler : 80040154", 0},
        FailureCase{"EnumDelete", [](auto& f) { f.State().FailEnum = E_ACCESSDENIED; }, DeleteTask,
                    "Kann Scheduling-Einträge nicht lesen. Fehler : 80070005", 0},
        FailureCase{"Delete", [](auto& f) { WithItem(f), f.State().FailDelete = Code(0x80070020); },
                    DeleteTask, "Fehler beim Löschen des Eintrages. Fehler : 80070020", 1},
        FailureCase{
            "StartCreate", [](auto& f) { f.ServiceRunning = false, f.ServiceStartResult = 1060; },
            CreateDefault, "Task Scheduler konnte nicht gestartet werden. Fehler : 00000424", 0},
        FailureCase{"InitCreate", [](auto& f) { f.State().FailCreateInstance = E_OUTOFMEMORY; },
                    CreateDefault,
                    "Task Scheduler konnte nicht initialisiert werden. Fehler : 8007000E", 0},
        FailureCase{"NewWorkItem", [](auto& f) { f.State().FailNewWorkItem = Code(0x80070050); },
                    CreateDefault,
                    "Kann Eintrag quillonupdate.job nicht erstellen. Fehler : 80070050", 0},
        FailureCase{
            "Account",
            [](auto& f) { WithItem(f), f.State().FailSetAccount = SCHED_E_ACCOUNT_NAME_NOT_FOUND; },
            CreateDefault,
            "Task Scheduler konnte Accountinformation nicht setzen. Fehler : 80041310", 0},
        FailureCase{"CreateTrigger", [](auto& f) { f.State().FailCreateTrigger = E_OUTOFMEMORY; },
                    CreateDefault, "Fehler beim Erzeugen des Alarmtrigger. Fehler : 8007000E", 0},
        FailureCase{"SetTriggerKnownCode",
                    [](auto& f) { f.State().FailSetTrigger = SCHED_E_SERVICE_NOT_RUNNING; },
                    CreateDefault,
                    "Der erforderliche \"Task Scheduler Service\" ist nicht gestartet.", 0},
        FailureCase{"SetTriggerUnknownCode", [](auto& f) { f.State().FailSetTrigger = E_FAIL; },
                    CreateDefault, "", 0},
        FailureCase{"SetTriggerUnknownCodeAfterFailedDelete",
                    [](auto& f) {
                      // The comma operator chains the three setup steps into one statement.
                      WithItem(f), f.State().FailDelete = Code(0x80070020),
                                   f.State().FailSetTrigger = E_FAIL;
                    },
                    CreateDefault, "Fehler beim Löschen des Eintrages. Fehler : 80070020", 1},
        FailureCase{"NoPersistFile", [](auto& f) { f.State().NoPersistFile = true; }, CreateDefault,
                    "Fehler in Task. QueryInterface(IID_IPersistFile, pIPersistFile):", 0},
        // A failed store says so (silence would read as success).
        FailureCase{"Save", [](auto& f) { WithItem(f), f.State().FailSave = E_ACCESSDENIED; },
                    CreateDefault,
                    "Kann Eintrag quillonupdate.job nicht erstellen. Fehler : 80070005", 0},
        FailureCase{"InitEdit", [](auto& f) { f.State().FailCreateInstance = Code(0x80040154); },
                    EditDefault,
                    "Task Scheduler konnte nicht initialisiert werden. Fehler : 80040154", 0},
        FailureCase{"ActivateEdit", [](auto&) {}, EditDefault,
                    "Fehler in SchedulingAgent.Activate.Error Fehler : 80070002", 0},
        FailureCase{"EditWorkItem",
                    [](auto& f) { WithItem(f), f.State().FailEditWorkItem = E_FAIL; }, EditDefault,
                    "EditWorkItem return Fehler : 80004005", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ReadTask creates the scheduler object first. A later failed service start then does not stop the
// creation, and the item is stored.
TEST_F(TaskTest, ASchedulerCreatedEarlierLetsTheCreationGoOnAfterAFailedStart) {
  int day = 0, hour = 0, minute = 0;
  ReadTask(day, hour, minute);  // creates the scheduler object
  fake_.ServiceRunning = false;
  fake_.ServiceStartResult = 5;
  EXPECT_EQ(Create(),
            "Task wurde in Windows - Taskplaner gestellt!\rUpdate startet Dienstag um 08:30");
  EXPECT_EQ(fake_.State().Stored.size(), 1u);
}

// An empty logon name becomes "anwender", which is stored as the account without a password.
TEST_F(TaskTest, WithoutALogonNameTheAccountIsAnwender) {
  SetLogonNameSource([] { return std::optional<std::string>(); });
  EXPECT_EQ(GetLogonName(), "anwender");
  Create();
  EXPECT_EQ(FromWide(fake_.State().Stored.at(0).Account), "anwender");
  EXPECT_FALSE(fake_.State().Stored.at(0).PasswordGiven);
}

// Editing shows the property dialog even while the service is not running, and does not start it.
// The trigger added in OnEdit, hour 22, is read back once the service runs.
TEST_F(TaskTest, EditShowsThePropertyDialogWithoutStartingTheService) {
  StoreItem(kJob, nullptr);
  fake_.ServiceRunning = false;
  fake_.State().OnEdit = [](TFakeWorkItem& item) {
    TASK_TRIGGER t{};
    t.wStartHour = 22;
    item.Triggers.push_back(t);
    return true;
  };
  EXPECT_EQ(EditTask(nullptr), "");
  EXPECT_EQ(fake_.ServiceStartCalls, 0);
  EXPECT_EQ(fake_.State().EditCalls, 1);
  int day = 0, hour = 0, minute = 0;
  fake_.ServiceRunning = true;
  EXPECT_TRUE(ReadTask(day, hour, minute));
  EXPECT_EQ(hour, 22);
}

// The code is written as eight upper-case hex digits with leading zeros: 5 gives 00000005 and
// 0xabcdef gives 00ABCDEF.
TEST(TaskMessages, ErrorSuffixIsEightUpperCaseHexDigits) {
  EXPECT_EQ(ErrorSuffix(0x80041315u), " Fehler : 80041315");
  EXPECT_EQ(ErrorSuffix(5), " Fehler : 00000005");
  EXPECT_EQ(ErrorSuffix(0xabcdef), " Fehler : 00ABCDEF");
}

}  // namespace
}  // namespace vantor
