// The program's windows as a front renders them.  Each window is a logic class that owns its
// state and its handlers (the progress window TfOnline, the automatic-update dialog
// TFAutoUpdate); the front makes a view for it (TFront::MakeOnlineView, MakeAutoUpdateView)
// that renders what the logic tells it and reports the user's clicks and edits back through
// the interfaces below.  Nothing here knows a toolkit or a logic class.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Ui.h"

namespace vantor::ui {

// ---- the progress window ----

// What the progress window's controls do.
struct TOnlineViewEvents {
  std::function<void()> OnEnde;   // "&Beenden"
  std::function<void()> OnClose;  // the close box: the window's own close handling
};

class IOnlineView {
 public:
  virtual ~IOnlineView() = default;
  virtual void SetVisible(bool visible) = 0;
  // Status bar panel 1.
  virtual void SetStatus(const std::string& text) = 0;
  // Download step: progress bar position and the step label's caption.
  virtual void SetStep(int position, const std::string& caption) = 0;
  // Shows the progress bar (with its maximum), the meter and the step label (download).
  virtual void ShowDownloadControls(int progressMax) = 0;
  // Shows the help panel and the "&Beenden" button after a wrong call.
  virtual void ShowHelpPanel() = 0;
  // The extraction meter's filled blocks changed: the rectangles to fill, in the meter's
  // client area of kMeterWidth x kMeterHeight pixels.
  virtual void SetMeterBlocks(const std::vector<TRect>& blocks) = 0;
  // Shows and plays the animation (update runs).
  virtual void StartAnimation() = 0;
  // The window closed (the loop ends).
  virtual void Closed() = 0;
  // Position and size of the window.
  virtual TRect Bounds() const = 0;

  static constexpr int kClientWidth = 397;
  static constexpr int kClientHeight = 162;
  static constexpr int kMeterWidth = 369;
  static constexpr int kMeterHeight = 16;
  // Where the window stands for a front without a screen: centred on one of 1024 x 768.
  static TRect DefaultBounds() {
    return {(1024 - kClientWidth) / 2, (768 - kClientHeight) / 2, kClientWidth, kClientHeight};
  }
};

// ---- the automatic-update dialog ----

// The outcome of one line of the dialog's text language (script and console):
//   day <German weekday>, time hh:mm, create, delete, show, start, cancel.
enum class TDialogCommand { dcContinue, dcClosed, dcUnknown };

// The dialog as its view sees it: what the controls hold and what the user can do.
class IAutoUpdateDialog : public TWindowRef {
 public:
  static constexpr int kClientWidth = 482;
  static constexpr int kClientHeight = 345;
  static constexpr const char* kCaption = "Automatisches Internet-Update";
  static constexpr const char* kCaptionChange = "&Task ändern";
  static constexpr const char* kCaptionNew = "Neuer &Task ";
  // Entries of the weekday list, Sunday first: position p is weekday number p + 1.
  static const std::vector<std::string>& cBoxTagItems();

  // ---- what the controls hold ----
  virtual const std::vector<std::string>& MemoLines() const = 0;
  virtual int DayIndex() const = 0;                 // selected weekday position
  virtual const std::string& TimeText() const = 0;  // "hh:mm", may be invalid while typed
  virtual const std::string& TaskButtonCaption() const = 0;
  virtual bool TaskDeleteEnabled() const = 0;
  virtual bool TaskShowEnabled() const = 0;

  // ---- the user's edits and clicks ----
  virtual void SelectDay(int index) = 0;  // a position outside the list is ignored
  virtual void SetTimeText(const std::string& text) = 0;
  virtual void btnStartClick() = 0;
  virtual void btnTaskStartClick() = 0;
  virtual void btnTaskDeleteClick() = 0;
  virtual void sbZeigenClick() = 0;
  // One line of the text language; a click on a disabled button does nothing.
  virtual TDialogCommand RunCommand(std::string_view line) = 0;
};

class IAutoUpdateView {
 public:
  virtual ~IAutoUpdateView() = default;
  // The dialog's state changed (after its creation and after every refresh): render it.
  virtual void Render() = 0;
  // Shows the dialog modally; returns when it has closed.
  virtual void ShowModal() = 0;
  virtual TRect Bounds() const = 0;
};

}  // namespace vantor::ui
