// The automatic-update dialog: explains the update, lists the proxy settings, manages the
// weekly work item (create or change it for a weekday and a time, delete it, open the
// scheduler's property dialog) and ends with "&Starten" (the update goes on) or "&Abbrechen".
//
// TFAutoUpdate holds the dialog's state and handlers; the front's view (TFront::
// MakeAutoUpdateView) renders the state and reports the user's clicks and edits.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Ui.h"
#include "platform/ui/Views.h"

namespace vantor {

using ui::IAutoUpdateView;
using ui::TDialogCommand;

// The captions, the size and the weekday list (cBoxTagItems) come with the dialog's interface.
class TFAutoUpdate : public ui::IAutoUpdateDialog {
 public:
  // The local date and time (tests pass a fixed one).
  using TClock = std::function<std::tm()>;

  // The fixed lines of the memo.
  static const std::vector<std::string>& MemoText();

  // Creates the dialog over owner with the view of the current front (or the given one) and
  // runs FormCreate.
  explicit TFAutoUpdate(const ui::TWindowRef* owner,
                        std::unique_ptr<IAutoUpdateView> view = nullptr, TClock clock = {});
  ~TFAutoUpdate() override;
  TFAutoUpdate(const TFAutoUpdate&) = delete;
  TFAutoUpdate& operator=(const TFAutoUpdate&) = delete;

  // ---- fields ----
  bool Cancelled = true;    // false only after "&Starten"
  std::string TaskEdition;  // goes into the work item's parameters

  // ---- what the controls hold ----
  std::vector<std::string> Memo1;
  int cBoxTagIndex = 0;          // selected weekday position
  std::string edZeit = "00:00";  // the time field's text, "hh:mm" (may be invalid while typed)
  std::string btnTaskStartCaption = kCaptionNew;
  bool btnTaskDeleteEnabled = false;
  bool sbZeigenEnabled = false;

  // ---- handlers ----
  void FormCreate();
  void RefreshTaskState();
  void btnStartClick() override;
  void btnTaskStartClick() override;
  void btnTaskDeleteClick() override;
  void sbZeigenClick() override;

  // ---- the user's edits ----
  void SelectDay(int index) override;  // a position outside the list is ignored
  void SetTimeText(const std::string& text) override;
  bool TimeValid() const;
  // "Update startet <day> um <hh:mm>".
  std::string ScheduleText() const;

  // Shows the dialog modally.
  void ShowModal();
  const ui::TWindowRef* Owner() const { return owner_; }

  // ui::IAutoUpdateDialog: what the view shows, and one line of the text language
  const std::vector<std::string>& MemoLines() const override { return Memo1; }
  int DayIndex() const override { return cBoxTagIndex; }
  const std::string& TimeText() const override { return edZeit; }
  const std::string& TaskButtonCaption() const override { return btnTaskStartCaption; }
  bool TaskDeleteEnabled() const override { return btnTaskDeleteEnabled; }
  bool TaskShowEnabled() const override { return sbZeigenEnabled; }
  TDialogCommand RunCommand(std::string_view line) override;

  // ui::TWindowRef
  std::string WindowName() const override { return "FAutoUpdate"; }
  ui::TRect Bounds() const override;

 private:
  void Render();
  std::tm Now() const;

  const ui::TWindowRef* owner_;
  std::unique_ptr<IAutoUpdateView> view_;
  TClock clock_;
};

// One line of the script's (or the console's) dialog language:
//   day <German weekday>, time hh:mm, create, delete, show, start, cancel.
// A click on a disabled button does nothing.
TDialogCommand RunDialogCommand(TFAutoUpdate& dialog, std::string_view line);

}  // namespace vantor
