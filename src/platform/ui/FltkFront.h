// The fltk front: real windows on an X display.
#pragma once

#include <string>

#include "platform/ui/Ui.h"

struct _XDisplay;

namespace vantor::ui {

class TFltkFront : public TFront {
 public:
  // Tries to open the display; returns null when none can be opened (the caller then
  // falls back to the console front instead of exiting).
  static std::unique_ptr<TFltkFront> TryCreate();
  std::string Kind() const override { return "gui"; }
  int ShowMessage(const TMessageRequest& request) override;
  void ReportError(const std::string& text) override;
  void ProcessMessages() override;
  void WaitEvents(int timeoutMs) override;
  bool Interactive() const override { return true; }
  void SetCursor(TCursor cursor) override;
  // Screen size, for centring.
  static TRect Screen();

 private:
  TFltkFront() = default;
};

}  // namespace vantor::ui
