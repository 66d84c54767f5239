// The automatic-update dialog on the script front and on the console.
#include "platform/ui/ConsoleFront.h"
#include "platform/ui/ScriptFront.h"
#include "schedule/f_autoupdate.h"

namespace vantor {

namespace {

// The transcript's rendering: a "dialog" event at opening and after every refresh; the
// answer lines drive the dialog until "start" or "cancel" (without lines the default button,
// "&Starten", answers).
class TScriptAutoUpdateView : public IAutoUpdateView {
 public:
  TScriptAutoUpdateView(ui::TScriptFront& front, TFAutoUpdate& dialog)
      : front_(front), dialog_(dialog) {}

  void Render() override {
    if (open_) LogState();
  }

  void ShowModal() override {
    open_ = true;
    LogState();
    while (true) {
      const auto line = front_.NextAnswer();
      if (!line) {
        dialog_.btnStartClick();
        break;
      }
      if (RunDialogCommand(dialog_, *line) == TDialogCommand::dcClosed) break;
    }
    open_ = false;
  }

  ui::TRect Bounds() const override {
    return {0, 0, TFAutoUpdate::kClientWidth, TFAutoUpdate::kClientHeight};
  }

 private:
  void LogState() {
    front_.Log(
        ui::TJsonLine("dialog")
            .Add("memo", dialog_.Memo1)
            .Add("day", TFAutoUpdate::cBoxTagItems()[static_cast<size_t>(dialog_.cBoxTagIndex)])
            .Add("time", dialog_.edZeit)
            .Add("taskButton", dialog_.btnTaskStartCaption)
            .Add("deleteEnabled", dialog_.btnTaskDeleteEnabled)
            .Add("showEnabled", dialog_.sbZeigenEnabled));
  }

  ui::TScriptFront& front_;
  TFAutoUpdate& dialog_;
  bool open_ = false;
};

// The console's rendering: the dialog's text and state on stderr, commands from the terminal
// (the same words as the script's); without a terminal, or on an empty line, "&Starten".
class TConsoleAutoUpdateView : public IAutoUpdateView {
 public:
  TConsoleAutoUpdateView(ui::TConsoleFront& front, TFAutoUpdate& dialog)
      : front_(front), dialog_(dialog) {}

  void Render() override {
    if (open_) SayState();
  }

  void ShowModal() override {
    open_ = true;
    front_.Say(TFAutoUpdate::kCaption);
    for (const auto& line : dialog_.Memo1) front_.Say("  " + line);
    SayState();
    while (true) {
      const auto line = front_.Ask(
          "Befehl (day <Wochentag>, time hh:mm, create, delete, show, start, cancel) [start]:");
      if (!line || line->empty()) {
        dialog_.btnStartClick();
        break;
      }
      const TDialogCommand result = RunDialogCommand(dialog_, *line);
      if (result == TDialogCommand::dcClosed) break;
      if (result == TDialogCommand::dcUnknown) front_.Say("Unbekannter Befehl: " + *line);
    }
    open_ = false;
  }

  ui::TRect Bounds() const override {
    return {0, 0, TFAutoUpdate::kClientWidth, TFAutoUpdate::kClientHeight};
  }

 private:
  void SayState() {
    std::string task = dialog_.btnTaskStartCaption == TFAutoUpdate::kCaptionChange
                           ? "Task vorhanden"
                           : "kein Task";
    front_.Say("Taskplaner: " + task + "; Wochentag " +
               TFAutoUpdate::cBoxTagItems()[static_cast<size_t>(dialog_.cBoxTagIndex)] +
               ", Uhrzeit " + dialog_.edZeit);
  }

  ui::TConsoleFront& front_;
  TFAutoUpdate& dialog_;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<IAutoUpdateView> CreateAutoUpdateView(ui::TFront& front, TFAutoUpdate& dialog) {
  const std::string kind = front.Kind();
  if (kind == "script") {
    if (auto* script = dynamic_cast<ui::TScriptFront*>(&front))
      return std::make_unique<TScriptAutoUpdateView>(*script, dialog);
  } else if (kind == "console") {
    if (auto* console = dynamic_cast<ui::TConsoleFront*>(&front))
      return std::make_unique<TConsoleAutoUpdateView>(*console, dialog);
  } else if (kind == "gui") {
    return CreateFltkAutoUpdateView(dialog);
  }
  return nullptr;
}

}  // namespace vantor
