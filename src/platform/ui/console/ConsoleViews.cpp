// The console front's renderings of the program's windows: lines on stderr for what they show,
// questions on the terminal for what the user would do.
#include <cstdlib>

#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/Views.h"
#include "platform/ui/console/ConsoleFront.h"

namespace vantor::ui {

namespace {

// Lines on stderr for what the window shows, and only while it is visible: a hidden window
// (a silent update run under cron) writes nothing.  Becoming visible shows the status bar as
// it stands.
class TConsoleOnlineView : public IOnlineView {
 public:
  explicit TConsoleOnlineView(TConsoleFront& front) : front_(front) {}
  void SetVisible(bool visible) override {
    visible_ = visible;
    if (visible_ && !status_.empty() && status_ != lastStatus_) SayStatus();
  }
  void SetStatus(const std::string& text) override {
    status_ = text;
    // Percentages arrive often; one line per whole ten per cent is enough on a terminal.
    if (text.rfind("Lade...", 0) == 0) {
      const double percent = std::atof(text.c_str() + 7);
      const int decile = static_cast<int>(percent / 10);
      if (decile == lastDecile_) return;
      if (visible_) lastDecile_ = decile;
    }
    if (visible_ && text != lastStatus_) SayStatus();
  }
  void SetStep(int position, const std::string& caption) override {
    if (visible_ && !caption.empty()) front_.Say("[" + std::to_string(position) + "/6] " + caption);
  }
  void ShowDownloadControls(int) override {}
  void ShowHelpPanel() override {
    front_.Say(
        "Programmaufruf mit folgenden Pflichtparametern\n"
        "  A=Internetadresse\n"
        "  P=Verzeichnis in dem Dateien gespeichert werden\n"
        "  D=Dateiname des Archiv auf dem Server");
  }
  void SetMeterBlocks(const std::vector<TRect>&) override {}
  void StartAnimation() override {}
  void Closed() override {}
  TRect Bounds() const override { return DefaultBounds(); }

 private:
  void SayStatus() {
    front_.Say(status_);
    lastStatus_ = status_;
  }

  TConsoleFront& front_;
  bool visible_ = false;
  std::string status_;
  std::string lastStatus_;
  int lastDecile_ = -1;
};

// The automatic-update dialog: its text and state on stderr, commands from the terminal (the
// same words as the script's); without a terminal, or on an empty line, "&Starten".
class TConsoleAutoUpdateView : public IAutoUpdateView {
 public:
  TConsoleAutoUpdateView(TConsoleFront& front, IAutoUpdateDialog& dialog)
      : front_(front), dialog_(dialog) {}

  void Render() override {
    if (open_) SayState();
  }

  void ShowModal() override {
    open_ = true;
    front_.Say(IAutoUpdateDialog::kCaption);
    for (const auto& line : dialog_.MemoLines()) front_.Say("  " + line);
    SayState();
    while (true) {
      const auto line = front_.Ask(
          "Befehl (day <Wochentag>, time hh:mm, create, delete, show, start, cancel) [start]:");
      if (!line || line->empty()) {
        dialog_.btnStartClick();
        break;
      }
      const TDialogCommand result = dialog_.RunCommand(*line);
      if (result == TDialogCommand::dcClosed) break;
      if (result == TDialogCommand::dcUnknown) front_.Say("Unbekannter Befehl: " + *line);
    }
    open_ = false;
  }

  TRect Bounds() const override {
    return {0, 0, IAutoUpdateDialog::kClientWidth, IAutoUpdateDialog::kClientHeight};
  }

 private:
  void SayState() {
    std::string task = dialog_.TaskButtonCaption() == IAutoUpdateDialog::kCaptionChange
                           ? "Task vorhanden"
                           : "kein Task";
    front_.Say("Taskplaner: " + task + "; Wochentag " +
               IAutoUpdateDialog::cBoxTagItems()[static_cast<size_t>(dialog_.DayIndex())] +
               ", Uhrzeit " + dialog_.TimeText());
  }

  TConsoleFront& front_;
  IAutoUpdateDialog& dialog_;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<IOnlineView> TConsoleFront::MakeOnlineView(const TOnlineViewEvents&) {
  return std::make_unique<TConsoleOnlineView>(*this);
}

std::unique_ptr<IAutoUpdateView> TConsoleFront::MakeAutoUpdateView(IAutoUpdateDialog& dialog) {
  return std::make_unique<TConsoleAutoUpdateView>(*this, dialog);
}

bool TConsoleFront::ShowWorkItemProperties(const TWindowRef*, TWorkItemProperties& props) {
  Say("Eigenschaften von " + props.Name + ": " + FormatGermanWeekdays(props.Days) + " um " +
      FormatClockTime(props.Hour, props.Minute));
  // Nobody to answer: the default button (OK) keeps the values.
  const auto days = Ask("Wochentage (durch Kommas getrennt, leer = unverändert):");
  if (!days) return true;
  uint16_t mask = props.Days;
  if (!days->empty() && !ParseGermanWeekdays(*days, mask)) {
    Say("Ungültige Wochentage, keine Änderung.");
    return false;
  }
  const auto time = Ask("Uhrzeit (hh:mm, leer = unverändert):");
  int hour = props.Hour, minute = props.Minute;
  if (time && !time->empty() && !ParseClockTime(*time, hour, minute)) {
    Say("Ungültige Uhrzeit, keine Änderung.");
    return false;
  }
  props.Days = mask;
  props.Hour = hour;
  props.Minute = minute;
  return true;
}

}  // namespace vantor::ui
