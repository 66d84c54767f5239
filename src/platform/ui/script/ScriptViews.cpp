// The script front's renderings of the program's windows: transcript events for what they
// show, answer lines for what the user would do.
#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/Views.h"
#include "platform/ui/script/ScriptFront.h"

namespace vantor::ui {

namespace {

class TScriptOnlineView : public IOnlineView {
 public:
  explicit TScriptOnlineView(TScriptFront& front) : front_(front) {}
  void SetVisible(bool visible) override {
    front_.Log(TJsonLine(visible ? "show" : "hide").Add("window", "fOnline"));
  }
  void SetStatus(const std::string& text) override {
    front_.Log(TJsonLine("status").Add("text", text));
  }
  void SetStep(int position, const std::string& caption) override {
    front_.Log(TJsonLine("step").Add("pos", position).Add("caption", caption));
  }
  void ShowDownloadControls(int) override {}
  void ShowHelpPanel() override { front_.Log(TJsonLine("helppanel")); }
  void SetMeterBlocks(const std::vector<TRect>&) override {}
  void StartAnimation() override { front_.Log(TJsonLine("animate")); }
  void Closed() override { front_.Log(TJsonLine("close")); }
  TRect Bounds() const override { return DefaultBounds(); }

 private:
  TScriptFront& front_;
};

// The automatic-update dialog: a "dialog" event at opening and after every refresh; the
// answer lines drive the dialog until "start" or "cancel" (without lines the default button,
// "&Starten", answers).
class TScriptAutoUpdateView : public IAutoUpdateView {
 public:
  TScriptAutoUpdateView(TScriptFront& front, IAutoUpdateDialog& dialog)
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
      if (dialog_.RunCommand(*line) == TDialogCommand::dcClosed) break;
    }
    open_ = false;
  }

  TRect Bounds() const override {
    return {0, 0, IAutoUpdateDialog::kClientWidth, IAutoUpdateDialog::kClientHeight};
  }

 private:
  void LogState() {
    front_.Log(
        TJsonLine("dialog")
            .Add("memo", dialog_.MemoLines())
            .Add("day", IAutoUpdateDialog::cBoxTagItems()[static_cast<size_t>(dialog_.DayIndex())])
            .Add("time", dialog_.TimeText())
            .Add("taskButton", dialog_.TaskButtonCaption())
            .Add("deleteEnabled", dialog_.TaskDeleteEnabled())
            .Add("showEnabled", dialog_.TaskShowEnabled()));
  }

  TScriptFront& front_;
  IAutoUpdateDialog& dialog_;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<IOnlineView> TScriptFront::MakeOnlineView(const TOnlineViewEvents&) {
  return std::make_unique<TScriptOnlineView>(*this);
}

std::unique_ptr<IAutoUpdateView> TScriptFront::MakeAutoUpdateView(IAutoUpdateDialog& dialog) {
  return std::make_unique<TScriptAutoUpdateView>(*this, dialog);
}

// One "props" event with the values shown and the answer line's outcome.
bool TScriptFront::ShowWorkItemProperties(const TWindowRef*, TWorkItemProperties& props) {
  TJsonLine event("props");
  event.Add("name", props.Name)
      .Add("days", FormatGermanWeekdays(props.Days))
      .Add("time", FormatClockTime(props.Hour, props.Minute));
  // Without a line the default button (OK) confirms the values as they are.
  const auto line = NextAnswer();
  TPropsAnswer answer = TPropsAnswer::paOk;
  if (line) answer = ParsePropsAnswer(*line, props);
  event.Add("answer", answer == TPropsAnswer::paOk       ? "ok"
                      : answer == TPropsAnswer::paCancel ? "cancel"
                                                         : "invalid");
  Log(event);
  return answer == TPropsAnswer::paOk;
}

}  // namespace vantor::ui
