/*
 * Drives the automatic-update dialog by keeping its state (memo lines, selected weekday index,
 * time text, button caption and enabled flags) and letting a view render that state.
 * RefreshTaskState is what loads the state, either from the existing work item or, when there is
 * none, from the clock. The create, delete and edit handlers call it after acting so that the
 * dialog shows the item as it is now. RunDialogCommand maps text commands onto the same handlers
 * and checks the same enabled flags.
 */
#include "schedule/f_autoupdate.h"

#include "common/Messages.h"
#include "platform/sys/LocalTime.h"
#include "platform/ui/PropertiesDialog.h"
#include "schedule/u_task.h"
#include "update/u_globalonline.h"

namespace vantor {

namespace {

// The weekday number (1 = Sunday) of the first day in the day mask of the work item that
// ReadTask read last; 0 when it has none.
int FirstDayOfCurrentTask() {
  // Only trigger 0 is read. The lowest set bit d of the weekly mask gives d + 1, so a mask of 0x24
  // (bits 2 and 5) gives 3.
  if (!CurrentTask) return 0;
  std::shared_ptr<scheduler::ITaskTrigger> trigger;
  CurrentTask->GetTrigger(0, trigger);
  if (!trigger) return 0;
  scheduler::TASK_TRIGGER t{};
  trigger->GetTrigger(t);
  for (int d = 0; d < 7; ++d)
    if (t.Type.Weekly.rgfDaysOfTheWeek & (1u << d)) return d + 1;
  return 0;
}

}  // namespace

const std::vector<std::string>& TFAutoUpdate::MemoText() {
  // These lines are built once. The constructor copies them into Memo1, so the proxy lines that
  // FormCreate appends never reach this static list.
  static const std::vector<std::string> lines = {
      "Hiermit erfolgt die automatische Prüfung auf verfügbare Updates auf ",
      "der Quillon-Download-Seite. Diese werden ggf. geholt und ",
      "anschließend automatisch installiert.",
      "",
      "Zusätzlich können Sie einen automatischen wöchentlichen Start ",
      "über den Windows - Taskplaner einrichten.",
      "",
  };
  return lines;
}

TFAutoUpdate::TFAutoUpdate(const ui::TWindowRef* owner, std::unique_ptr<IAutoUpdateView> view,
                           TClock clock)
    : owner_(owner), view_(std::move(view)), clock_(std::move(clock)) {
  Memo1 = MemoText();
  // A view passed in, for example by a test, is used as it is; otherwise the front builds one that
  // calls back into this dialog.
  if (!view_) view_ = ui::Front().MakeAutoUpdateView(*this);
  // FormCreate renders, so it must run after view_ is set.
  FormCreate();
}

TFAutoUpdate::~TFAutoUpdate() = default;

std::tm TFAutoUpdate::Now() const {
  // An injected clock replaces the local time, which keeps the proposed day and time predictable.
  if (clock_) return clock_();
  return sys::LocalNow();
}

void TFAutoUpdate::Render() {
  if (view_) view_->Render();
}

void TFAutoUpdate::FormCreate() {
  // Stays true unless btnStartClick runs, so closing by any other path counts as cancelled.
  Cancelled = true;
  RefreshTaskState();
  if (!Konfig.ProxyIP.empty()) {
    Memo1.push_back("Zugang über Proxy ist aktiviert!");
    Memo1.push_back("ProxyIP : " + Konfig.ProxyIP);
    Memo1.push_back("Port    : " + std::to_string(Konfig.ProxyPort));
    Memo1.push_back("User    : " + Konfig.ProxyUser);
    // RefreshTaskState already rendered before these lines were added, so the view is rendered
    // again to show them.
    Render();
  }
}

void TFAutoUpdate::RefreshTaskState() {
  btnTaskDeleteEnabled = false;
  sbZeigenEnabled = false;
  // The values stay unset unless the work item delivers them.
  int dayNumber = -1, hour = -1, minute = -1;
  // ReadTask is true when a work item exists. Values that it does not deliver stay -1.
  if (ReadTask(dayNumber, hour, minute)) {
    // A work item that runs on several days (set in the property dialog) delivers no single
    // weekday; the list then shows the first of its days, never a day it does not run on.
    if (dayNumber == -1 && hour >= 0) dayNumber = FirstDayOfCurrentTask();
    // The day number 1 = Sunday becomes list index 0, so Monday (2) selects index 1. Values
    // outside 1..7 keep the previous selection.
    if (dayNumber >= 1 && dayNumber <= 7) cBoxTagIndex = dayNumber - 1;
    // Without values (the item cannot be opened or has no trigger) the field keeps its time.
    if (hour >= 0 && minute >= 0) edZeit = ui::FormatClockTime(hour, minute);
    // The delete and show buttons, and the "change" caption, apply only while a work item exists.
    btnTaskDeleteEnabled = true;
    sbZeigenEnabled = true;
    btnTaskStartCaption = kCaptionChange;
  } else {
    // With no work item, the dialog proposes the current time and today's weekday; tm_wday already
    // counts Sunday as 0, the same as the list index.
    const std::tm now = Now();
    edZeit = ui::FormatClockTime(now.tm_hour, now.tm_min);
    // Today's weekday: Monday is position 1 ... Saturday 6, Sunday 0.
    if (now.tm_wday >= 0 && now.tm_wday <= 6) cBoxTagIndex = now.tm_wday;
    btnTaskStartCaption = kCaptionNew;
  }
  Render();
}

void TFAutoUpdate::btnStartClick() {
  Cancelled = false;
}

void TFAutoUpdate::SelectDay(int index) {
  // An index outside the list is ignored, which keeps cBoxTagIndex usable as an index in
  // ScheduleText.
  if (index >= 0 && index < static_cast<int>(cBoxTagItems().size())) cBoxTagIndex = index;
}

void TFAutoUpdate::SetTimeText(const std::string& text) {
  // The text is stored unchecked; TimeValid and btnTaskStartClick parse it when it is needed.
  edZeit = text;
}

bool TFAutoUpdate::TimeValid() const {
  int h = 0, m = 0;
  return ui::ParseClockTime(edZeit, h, m);
}

std::string TFAutoUpdate::ScheduleText() const {
  // With index 1 and time "08:30", the result is "Update startet " + the trimmed list item + " um
  // 08:30".
  return "Update startet " + TrimCtl(cBoxTagItems()[static_cast<size_t>(cBoxTagIndex)]) + " um " +
         edZeit;
}

void TFAutoUpdate::btnTaskStartClick() {
  // The masked field is not left while its entry is invalid: nothing can be created then.
  int hour = 0, minute = 0;
  if (!ui::ParseClockTime(edZeit, hour, minute)) return;
  const std::string scheduleText = ScheduleText();
  const std::string message =
      CreateTask(cBoxTagIndex + 1, TaskEdition, scheduleText, TTimeOfDay{hour, minute, 0});
  // An empty message means there is nothing to report. Delete and edit instead also skip messages
  // that are blank after TrimCtl.
  if (!message.empty()) ShowInfo(this, message);
  RefreshTaskState();
}

void TFAutoUpdate::btnTaskDeleteClick() {
  // Only the answer No aborts; any other result of the dialog goes on to delete.
  if (CenteredMessageDlg(this, "Sind Sie sicher den Task im Taskplaner zu löschen ?",
                         ui::mtConfirmation, ui::mbYes | ui::mbNo, 0) == ui::mrNo)
    return;
  const std::string message = DeleteTask();
  if (!TrimCtl(message).empty()) ShowInfo(this, message);
  RefreshTaskState();
}

void TFAutoUpdate::sbZeigenClick() {
  const std::string message = EditTask(this);
  if (!TrimCtl(message).empty()) ShowInfo(this, message);
  RefreshTaskState();
}

void TFAutoUpdate::ShowModal() {
  if (view_) view_->ShowModal();
}

ui::TRect TFAutoUpdate::Bounds() const {
  if (view_) return view_->Bounds();
  // Without a view, the bounds are the client size placed at the origin.
  return {0, 0, kClientWidth, kClientHeight};
}

TDialogCommand TFAutoUpdate::RunCommand(std::string_view line) {
  return RunDialogCommand(*this, line);
}

// Blanks at both ends are trimmed, the first word runs up to the first blank, and the rest, with
// its leading blanks stripped, is the argument. For example, "  time  08:30 " gives the word
// "time" and the argument "08:30".
TDialogCommand RunDialogCommand(TFAutoUpdate& dialog, std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  const size_t blank = line.find(' ');
  const std::string_view word = line.substr(0, blank);
  std::string_view arg =
      blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);

  if (word == "day") {
    const auto& items = TFAutoUpdate::cBoxTagItems();
    for (size_t i = 0; i < items.size(); ++i) {
      // The argument must equal a list item exactly; a day that matches no item gives dcUnknown
      // and leaves the selection as it was.
      if (items[i] == arg) {
        dialog.SelectDay(static_cast<int>(i));
        return TDialogCommand::dcContinue;
      }
    }
    return TDialogCommand::dcUnknown;
  }
  // A "time" command with no argument falls through to the checks below and ends as dcUnknown.
  if (word == "time" && !arg.empty()) {
    dialog.SetTimeText(std::string(arg));
    return TDialogCommand::dcContinue;
  }
  // Every command other than day and time takes no argument, so any argument makes it unknown.
  if (!arg.empty()) return TDialogCommand::dcUnknown;
  if (word == "create") {
    dialog.btnTaskStartClick();
  } else if (word == "delete") {
    // Delete and show are skipped while their buttons are disabled, but still answer dcContinue,
    // just as a click on a disabled button does nothing.
    if (dialog.btnTaskDeleteEnabled) dialog.btnTaskDeleteClick();
  } else if (word == "show") {
    if (dialog.sbZeigenEnabled) dialog.sbZeigenClick();
  } else if (word == "start") {
    dialog.btnStartClick();
    // Both start and cancel close the dialog; only start clears Cancelled.
    return TDialogCommand::dcClosed;
  } else if (word == "cancel") {
    return TDialogCommand::dcClosed;
  } else {
    return TDialogCommand::dcUnknown;
  }
  return TDialogCommand::dcContinue;
}

}  // namespace vantor
