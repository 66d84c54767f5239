// The automatic-update dialog's logic through the script front: what it shows at opening and
// after each task operation, the messages and the question, and how it closes.
#include "schedule/f_autoupdate.h"

#include <gtest/gtest.h>

#include "schedule/u_task.h"
#include "support/FakeScheduler.h"
#include "support/ScriptSession.h"
#include "update/u_globalonline.h"

namespace vantor {
namespace {

using namespace scheduler;
using testkit::TFakeWorkItem;

// Sunday, 14:07.
std::tm Sunday1407() {
  // tm_year counts from 1900 and tm_mon from zero. The expected events read tm_wday 0 as "Sonntag"
  // and the hour and minute as "14:07".
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 4;
  tm.tm_mday = 5;
  tm.tm_wday = 0;
  tm.tm_hour = 14;
  tm.tm_min = 7;
  return tm;
}

// Each line is quoted and preceded by a comma except the first, so an empty list gives "[]".
std::string MemoJson(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "," : "") + ui::TJsonLine::Quote(lines[i]);
  return out + "]";
}

std::string DialogEvent(const std::vector<std::string>& memo, const std::string& day,
                        const std::string& time, bool exists) {
  // With an item, the task button reads "&Task ändern" and delete and show are enabled. Without
  // one, it reads "Neuer &Task ", trailing space included, and both are disabled.
  return "{\"ev\":\"dialog\",\"memo\":" + MemoJson(memo) + ",\"day\":\"" + day + "\",\"time\":\"" +
         time + "\",\"taskButton\":\"" + (exists ? "&Task ändern" : "Neuer &Task ") +
         "\",\"deleteEnabled\":" + (exists ? "true" : "false") +
         ",\"showEnabled\":" + (exists ? "true" : "false") + "}";
}

class AutoUpdateDialogTest : public ::testing::Test {
 protected:
  // Every test starts from a default Konfig and the logon name "anna". TearDown resets both so no
  // later test inherits them.
  void SetUp() override {
    Konfig = TKonfig();
    SetLogonNameSource([] { return std::optional<std::string>("anna"); });
  }
  void TearDown() override {
    Konfig = TKonfig();
    SetLogonNameSource({});
  }

  // The item gets the job name and one trigger that runs every week at the given time on the given
  // day bits. Tests use it to open the dialog on an existing item.
  void StoreWeekly(uint16_t days, int hour, int minute) {
    TFakeWorkItem item;
    item.Name = u"quillonupdate.job";
    TASK_TRIGGER t{};
    t.wStartHour = static_cast<uint16_t>(hour);
    t.wStartMinute = static_cast<uint16_t>(minute);
    t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
    t.Type.Weekly.WeeksInterval = 1;
    t.Type.Weekly.rgfDaysOfTheWeek = days;
    item.Triggers.push_back(t);
    fake_.State().Stored.push_back(item);
  }

  // Runs the dialog with these answer lines; returns Cancelled.
  bool Run(testkit::TScriptSession& script, const std::string& edition = "dqv") {
    (void)script;
    // The dialog has no owner, and Sunday1407 serves as its clock, so "today" always reads as
    // Sunday 14:07.
    TFAutoUpdate dialog(nullptr, nullptr, Sunday1407);
    dialog.TaskEdition = edition;
    dialog.ShowModal();
    return dialog.Cancelled;
  }

  testkit::TFakeSchedulerInstall fake_;
};

// Without a stored item, the day and time come from the clock, and the opening dialog event is the
// only line before cancel.
TEST_F(AutoUpdateDialogTest, OpensWithTodayWhenThereIsNoItem) {
  Konfig.ProxyPort = 8080;  // no proxy: port and user are not shown
  Konfig.ProxyUser = "hans";
  testkit::TScriptSession script({"cancel"});
  EXPECT_TRUE(Run(script));
  EXPECT_EQ(script.Lines(), std::vector<std::string>{
                                DialogEvent(TFAutoUpdate::MemoText(), "Sonntag", "14:07", false)});
}

// The password "geheim" appears in no expected line, and the "User" line stays empty because no
// user is set.
TEST_F(AutoUpdateDialogTest, ShowsTheProxyWithoutItsPassword) {
  Konfig.ProxyIP = "10.0.0.1";
  Konfig.ProxyPort = 8080;
  Konfig.ProxyPassword = "geheim";
  testkit::TScriptSession script({"cancel"});
  Run(script);
  std::vector<std::string> memo = TFAutoUpdate::MemoText();
  for (const char* line :
       {"Zugang über Proxy ist aktiviert!", "ProxyIP : 10.0.0.1", "Port    : 8080", "User    : "})
    memo.push_back(line);
  EXPECT_EQ(script.Lines(), std::vector<std::string>{DialogEvent(memo, "Sonntag", "14:07", false)});
}

TEST_F(AutoUpdateDialogTest, OpensWithTheStoredItem) {
  StoreWeekly(TASK_TUESDAY, 8, 30);
  testkit::TScriptSession script({"cancel"});
  Run(script);
  EXPECT_EQ(script.Events("dialog").at(0),
            DialogEvent(TFAutoUpdate::MemoText(), "Dienstag", "08:30", true));
}

TEST_F(AutoUpdateDialogTest, AnItemOnSeveralDaysShowsTheFirstOfItsDaysAndItsTime) {
  // Never a day the item does not run on (the clock's Sunday, or the list's last selection).
  const struct {
    uint16_t Mask;
    const char* Shown;
  } cases[] = {{TASK_MONDAY | TASK_FRIDAY, "Montag"},
               {TASK_THURSDAY | TASK_SATURDAY, "Donnerstag"},
               {TASK_SUNDAY | TASK_WEDNESDAY | TASK_SATURDAY, "Sonntag"}};
  // The store is cleared for each case so exactly one item is read. The third mask shows the days
  // are taken from Sunday on: Sonntag is shown, not Mittwoch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    fake_.State().Stored.clear();
    StoreWeekly(c.Mask, 5, 45);
    testkit::TScriptSession script({"cancel"});
    Run(script);
    EXPECT_EQ(script.Events("dialog").at(0),
              DialogEvent(TFAutoUpdate::MemoText(), c.Shown, "05:45", true));
  }
}

// The lines are the opening dialog, the info message and the refreshed dialog. Cancelling
// afterwards still leaves the created item, and the edition "jw" appears as "/v=jw" in the
// parameters.
TEST_F(AutoUpdateDialogTest, CreatingShowsTheMessageAndTheNewState) {
  testkit::TScriptSession script({"day Samstag", "time 06:00", "create", "cancel"});
  EXPECT_TRUE(Run(script, "jw"));
  const auto lines = script.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            "{\"ev\":\"info\",\"owner\":\"FAutoUpdate\",\"text\":\"Task wurde in Windows - "
            "Taskplaner gestellt!\\rUpdate startet Samstag um 06:00\"}");
  EXPECT_EQ(lines[2], DialogEvent(TFAutoUpdate::MemoText(), "Samstag", "06:00", true));
  ASSERT_EQ(fake_.State().Stored.size(), 1u) << "the item stays after Abbrechen";
  EXPECT_EQ(fake_.State().Stored[0].Triggers.at(0).Type.Weekly.rgfDaysOfTheWeek, TASK_SATURDAY);
  EXPECT_EQ(fake_.State().Stored[0].Parameters, u"\"/update\" \"/v=jw\" \"/g=1\"");
}

TEST_F(AutoUpdateDialogTest, AnInvalidTimeCreatesNothing) {
  // Neither "24:00" nor "1:00" is accepted. No work item is requested, and no line follows the
  // opening dialog event.
  testkit::TScriptSession script({"time 24:00", "create", "time 1:00", "create", "cancel"});
  Run(script);
  EXPECT_EQ(fake_.State().NewWorkItemCalls, 0);
  EXPECT_EQ(script.Lines().size(), 1u);
}

TEST_F(AutoUpdateDialogTest, DeletingAsksFirstAndNoChangesNothing) {
  StoreWeekly(TASK_TUESDAY, 8, 30);
  // "no" keeps the item. "yes" deletes it, and the refreshed dialog shows today with delete and
  // show disabled. The third delete then produces no line, so four lines in all.
  testkit::TScriptSession script({"delete", "no", "delete", "yes", "delete", "cancel"});
  Run(script);
  const auto lines = script.Lines();
  ASSERT_EQ(lines.size(), 4u) << "the third delete is disabled";
  const std::string question =
      "{\"ev\":\"confirm\",\"owner\":\"FAutoUpdate\",\"text\":\"Sind Sie sicher den Task im "
      "Taskplaner zu löschen ?\",\"answer\":";
  EXPECT_EQ(lines[1], question + "\"no\"}");
  EXPECT_EQ(lines[2], question + "\"yes\"}");
  EXPECT_EQ(lines[3], DialogEvent(TFAutoUpdate::MemoText(), "Sonntag", "14:07", false));
  EXPECT_EQ(fake_.State().DeleteCalls, 1);
  EXPECT_TRUE(fake_.State().Stored.empty());
}

TEST_F(AutoUpdateDialogTest, AFailedDeletionIsShownAndTheDialogStaysOpen) {
  StoreWeekly(TASK_TUESDAY, 8, 30);
  // E_ACCESSDENIED appears as 80070005 in the message. Two dialog events follow, and "start" then
  // closes with Cancelled false.
  fake_.State().FailDelete = E_ACCESSDENIED;
  testkit::TScriptSession script({"delete", "yes", "start"});
  EXPECT_FALSE(Run(script));
  EXPECT_EQ(script.Events("info").at(0),
            "{\"ev\":\"info\",\"owner\":\"FAutoUpdate\",\"text\":\"Fehler beim Löschen des "
            "Eintrages. Fehler : 80070005\"}");
  EXPECT_EQ(script.Events("dialog").size(), 2u);
}

TEST_F(AutoUpdateDialogTest, ThePropertyDialogsChangesAppearAfterwards) {
  StoreWeekly(TASK_TUESDAY, 8, 30);
  // OnEdit plays the user's change in the property dialog. It moves the item to Thursday at hour
  // 19, and the stored minute 30 stays, so "19:30" is shown.
  fake_.State().OnEdit = [](TFakeWorkItem& item) {
    item.Triggers[0].Type.Weekly.rgfDaysOfTheWeek = TASK_THURSDAY;
    item.Triggers[0].wStartHour = 19;
    return true;
  };
  testkit::TScriptSession script({"show", "start"});
  EXPECT_FALSE(Run(script));
  EXPECT_EQ(fake_.State().EditCalls, 1);
  EXPECT_EQ(script.Events("dialog").at(1),
            DialogEvent(TFAutoUpdate::MemoText(), "Donnerstag", "19:30", true));
}

// Cancelled is false after Starten, chosen by line or by default, and true after Abbrechen.
TEST_F(AutoUpdateDialogTest, ClosingDecidesCancelled) {
  {
    testkit::TScriptSession script;
    EXPECT_FALSE(Run(script)) << "without a line the default button, Starten, answers";
  }
  {
    testkit::TScriptSession script({"start"});
    EXPECT_FALSE(Run(script));
  }
  {
    testkit::TScriptSession script({"show", "cancel"});
    EXPECT_TRUE(Run(script)) << "show is disabled without an item";
    EXPECT_EQ(fake_.State().EditCalls, 0);
  }
}

TEST_F(AutoUpdateDialogTest, AnUnreachableSchedulerLooksLikeNoItem) {
  StoreWeekly(TASK_TUESDAY, 8, 30);
  // When creating the scheduler fails with 0x80040154, the stored item is not seen. The dialog
  // opens with today, and "create" reports the initialisation error.
  fake_.State().FailCreateInstance = Code(0x80040154);
  testkit::TScriptSession script({"create", "cancel"});
  Run(script);
  const auto lines = script.Lines();
  EXPECT_EQ(lines.at(0), DialogEvent(TFAutoUpdate::MemoText(), "Sonntag", "14:07", false));
  EXPECT_EQ(lines.at(1),
            "{\"ev\":\"info\",\"owner\":\"FAutoUpdate\",\"text\":\"Task Scheduler konnte nicht "
            "initialisiert werden. Fehler : 80040154\"}");
}

TEST_F(AutoUpdateDialogTest, CommandLines) {
  testkit::TScriptSession script;
  // Commands run straight on the dialog without ShowModal. Day names must match with their letter
  // case, and "create" with an extra word is unknown. "day Mittwoch" sets the day list's index to
  // 3, counting from Sonntag at 0.
  TFAutoUpdate dialog(nullptr, nullptr, Sunday1407);
  struct Case {
    const char* line;
    TDialogCommand result;
  };
  const Case cases[] = {
      {"day Mittwoch", TDialogCommand::dcContinue}, {"day mittwoch", TDialogCommand::dcUnknown},
      {"time 09:15", TDialogCommand::dcContinue},   {"create now", TDialogCommand::dcUnknown},
      {"dance", TDialogCommand::dcUnknown},         {"cancel", TDialogCommand::dcClosed}};
  for (const Case& c : cases) EXPECT_EQ(RunDialogCommand(dialog, c.line), c.result) << c.line;
  EXPECT_EQ(dialog.cBoxTagIndex, 3);
  EXPECT_EQ(dialog.ScheduleText(), "Update startet Mittwoch um 09:15");
  EXPECT_TRUE(dialog.Cancelled);
  // A "start" after "cancel" still closes and sets Cancelled back to false.
  EXPECT_EQ(RunDialogCommand(dialog, "start"), TDialogCommand::dcClosed);
  EXPECT_FALSE(dialog.Cancelled);
}

}  // namespace
}  // namespace vantor
