// The renderings of the progress window: the script view writes transcript events, the
// console view writes lines to stderr; the fltk view (OnlineViewFltk.cpp) is the real window.
#include "app/OnlineView.h"
#include "app/vantorMain.h"
#include "platform/ui/ConsoleFront.h"
#include "platform/ui/ScriptFront.h"
#include "unzip/VzMeter.h"

namespace vantor {

namespace {

constexpr int kClientWidth = 397;
constexpr int kClientHeight = 162;

// Where the window would stand: centred on a 1024 x 768 screen when there is none.
ui::TRect CentredBounds(const ui::TRect& screen) {
  return {screen.Left + (screen.Width - kClientWidth) / 2,
          screen.Top + (screen.Height - kClientHeight) / 2, kClientWidth, kClientHeight};
}

// ---- script ----

class ScriptOnlineView : public IOnlineView {
 public:
  explicit ScriptOnlineView(ui::TScriptFront& front) : front_(front) {}
  void SetVisible(bool visible) override {
    front_.Log(ui::TJsonLine(visible ? "show" : "hide").Add("window", "fOnline"));
  }
  void SetStatus(const std::string& text) override {
    front_.Log(ui::TJsonLine("status").Add("text", text));
  }
  void SetStep(int position, const std::string& caption) override {
    front_.Log(ui::TJsonLine("step").Add("pos", position).Add("caption", caption));
  }
  void ShowDownloadControls(int) override {}
  void ShowHelpPanel() override { front_.Log(ui::TJsonLine("helppanel")); }
  void SetMeterPosition(int) override {}
  void StartAnimation() override { front_.Log(ui::TJsonLine("animate")); }
  void Closed() override { front_.Log(ui::TJsonLine("close")); }
  ui::TRect Bounds() const override { return CentredBounds({0, 0, 1024, 768}); }

 private:
  ui::TScriptFront& front_;
};

// ---- console ----

// Lines on stderr for what the window shows, and only while it is visible: a hidden window
// (a silent update run under cron) writes nothing.  Becoming visible shows the status bar as
// it stands.
class ConsoleOnlineView : public IOnlineView {
 public:
  explicit ConsoleOnlineView(ui::TConsoleFront& front) : front_(front) {}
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
    if (visible_ && !caption.empty())
      front_.Say("[" + std::to_string(position) + "/6] " + caption);
  }
  void ShowDownloadControls(int) override {}
  void ShowHelpPanel() override {
    front_.Say(
        "Programmaufruf mit folgenden Pflichtparametern\n"
        "  A=Internetadresse\n"
        "  P=Verzeichnis in dem Dateien gespeichert werden\n"
        "  D=Dateiname des Archiv auf dem Server");
  }
  void SetMeterPosition(int) override {}
  void StartAnimation() override {}
  void Closed() override {}
  ui::TRect Bounds() const override { return CentredBounds({0, 0, 1024, 768}); }

 private:
  void SayStatus() {
    front_.Say(status_);
    lastStatus_ = status_;
  }

  ui::TConsoleFront& front_;
  bool visible_ = false;
  std::string status_;
  std::string lastStatus_;
  int lastDecile_ = -1;
};

}  // namespace

std::unique_ptr<IOnlineView> CreateOnlineView(ui::TFront& front, TfOnline& window) {
  if (auto* script = dynamic_cast<ui::TScriptFront*>(&front))
    return std::make_unique<ScriptOnlineView>(*script);
  if (auto* console = dynamic_cast<ui::TConsoleFront*>(&front))
    return std::make_unique<ConsoleOnlineView>(*console);
  return CreateFltkOnlineView(window);
}

}  // namespace vantor
