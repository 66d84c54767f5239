// The script front: answers come from the file VANTOR_UI_SCRIPT (one per line, in order) and
// every event is appended to the JSON Lines transcript VANTOR_UI_LOG.  End-to-end tests drive
// whole jobs through it.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Ui.h"

namespace vantor::ui {

class TScriptFront : public TFront {
 public:
  // Reads the answer file (may be empty or missing) and remembers the transcript path.
  TScriptFront(const std::string& scriptPath, const std::string& logPath);
  int ShowMessage(const TMessageRequest& request) override;
  std::unique_ptr<IOnlineView> MakeOnlineView(const TOnlineViewEvents& events) override;
  std::unique_ptr<IAutoUpdateView> MakeAutoUpdateView(IAutoUpdateDialog& dialog) override;
  bool ShowWorkItemProperties(const TWindowRef* parent, TWorkItemProperties& props) override;
  void ReportError(const std::string& text) override;
  void ProcessMessages() override {}
  void WaitEvents(int timeoutMs) override;
  bool Interactive() const override { return false; }
  void SetCursor(TCursor) override {}

  // Takes the next answer line (trimmed); nothing when the script has run out.
  std::optional<std::string> NextAnswer();
  // Appends one event to the transcript.
  void Log(const TJsonLine& line);

 private:
  std::deque<std::string> answers_;
  std::string logPath_;
};

}  // namespace vantor::ui
