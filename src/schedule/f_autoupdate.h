// The automatic-update dialog: explains the update, lists the proxy settings, manages the
// weekly work item (create or change it for a weekday and a time, delete it, open the
// scheduler's property dialog) and ends with "&Starten" (the update goes on) or "&Abbrechen".
//
// TFAutoUpdate holds the dialog's state and handlers; its view renders the state and reports
// the user's clicks and edits.  Three views: an fltk window, the console, and the script front
// (which writes a "dialog" event to the transcript at opening and after every refresh).
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Ui.h"

namespace vantor {

class TFAutoUpdate;

class IAutoUpdateView {
 public:
  virtual ~IAutoUpdateView() = default;
  // The dialog's state changed (after its creation and after every refresh): render it.
  virtual void Render() = 0;
  // Shows the dialog modally; returns when it has closed.
  virtual void ShowModal() = 0;
  virtual ui::TRect Bounds() const = 0;
};

// The view of the front (fltk, console or script); null for a front without one.
std::unique_ptr<IAutoUpdateView> CreateAutoUpdateView(ui::TFront& front, TFAutoUpdate& dialog);

class TFAutoUpdate : public ui::TWindowRef {
 public:
  // The local date and time (tests pass a fixed one).
  using TClock = std::function<std::tm()>;

  static constexpr int kClientWidth = 482;
  static constexpr int kClientHeight = 345;
  static constexpr const char* kCaption = "Automatisches Internet-Update";
  static constexpr const char* kCaptionChange = "&Task ändern";
  static constexpr const char* kCaptionNew = "Neuer &Task ";
  // Entries of the weekday list, Sunday first: position p is weekday number p + 1.
  static const std::vector<std::string>& cBoxTagItems();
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
  void btnStartClick();
  void btnTaskStartClick();
  void btnTaskDeleteClick();
  void sbZeigenClick();

  // ---- the user's edits ----
  void SelectDay(int index);  // a position outside the list is ignored
  void SetTimeText(const std::string& text);
  bool TimeValid() const;
  // "Update startet <day> um <hh:mm>".
  std::string ScheduleText() const;

  // Shows the dialog modally.
  void ShowModal();
  const ui::TWindowRef* Owner() const { return owner_; }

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
enum class TDialogCommand { dcContinue, dcClosed, dcUnknown };
TDialogCommand RunDialogCommand(TFAutoUpdate& dialog, std::string_view line);

// The fltk view (f_autoupdate_fltk.cpp).
std::unique_ptr<IAutoUpdateView> CreateFltkAutoUpdateView(TFAutoUpdate& dialog);

}  // namespace vantor
