// Helpers of the update engine's tests (scratch directories: ScratchDir.h): files with a chosen
// last-modified day, and a front that records every message instead of showing it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Ui.h"
#include "platform/ui/Views.h"
#include "support/ScratchDir.h"

namespace vantor::testkit {

void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);
// Sets the file's last-modified time to noon (local time) of the given day.
void SetFileDay(const std::string& path, int day, int month, int year);

struct TRecordedMessage {
  std::string Owner;  // window name, empty without owner
  std::string Text;
  ui::TMsgDlgType Type = ui::mtInformation;
  ui::TMsgDlgButtons Buttons = 0;
};

// Records messages and error reports; questions get the answers queued in Answers (then
// the default: Yes for Yes/No, else OK).  Its windows show nothing: the progress window's
// view is silent, the automatic-update dialog has none and the property dialog is cancelled.
class TRecordingFront : public ui::TFront {
 public:
  int ShowMessage(const ui::TMessageRequest& request) override;
  std::unique_ptr<ui::IOnlineView> MakeOnlineView(const ui::TOnlineViewEvents& events) override;
  std::unique_ptr<ui::IAutoUpdateView> MakeAutoUpdateView(ui::IAutoUpdateDialog&) override {
    return nullptr;
  }
  bool ShowWorkItemProperties(const ui::TWindowRef*, ui::TWorkItemProperties&) override {
    return false;
  }
  void ReportError(const std::string& text) override { Errors.push_back(text); }
  void ProcessMessages() override {}
  void WaitEvents(int) override {}
  bool Interactive() const override { return false; }
  void SetCursor(ui::TCursor) override {}

  std::vector<TRecordedMessage> Messages;
  std::vector<std::string> Errors;
  std::vector<int> Answers;

  std::vector<std::string> Texts() const;
};

// Installs a recording front as the process's front for the life of this object.
class TFrontRecorder {
 public:
  TFrontRecorder();
  ~TFrontRecorder();
  TRecordingFront& operator*() const { return *front_; }
  TRecordingFront* operator->() const { return front_; }

 private:
  TRecordingFront* front_;
};

}  // namespace vantor::testkit
