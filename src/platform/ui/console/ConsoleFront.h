// The console front: no display.  Status and progress go to stderr; questions are asked on
// the terminal when standard input is one, else the default button answers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Ui.h"

namespace vantor::ui {

class TConsoleFront : public TFront {
 public:
  TConsoleFront();
  int ShowMessage(const TMessageRequest& request) override;
  std::unique_ptr<IOnlineView> MakeOnlineView(const TOnlineViewEvents& events) override;
  std::unique_ptr<IAutoUpdateView> MakeAutoUpdateView(IAutoUpdateDialog& dialog) override;
  bool ShowWorkItemProperties(const TWindowRef* parent, TWorkItemProperties& props) override;
  void ReportError(const std::string& text) override;
  void ProcessMessages() override {}
  void WaitEvents(int timeoutMs) override;
  bool Interactive() const override { return interactive_; }
  // A person at the terminal ends the wait with the Enter key, the console's "&Beenden".
  bool EndIdleWait() override {
    Ask("Eingabetaste beendet das Programm.");
    return true;
  }
  void SetCursor(TCursor) override {}

  // Writes one line to stderr.
  void Say(const std::string& line);
  // Asks a question on the terminal; returns the trimmed answer, or nothing when the
  // console cannot be answered (then the caller takes its default).
  std::optional<std::string> Ask(const std::string& prompt);

 private:
  bool interactive_ = false;
};

}  // namespace vantor::ui
