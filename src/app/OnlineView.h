// What the progress window shows, as the window logic tells it to its view.  Three views
// render it: fltk (a real window), console (lines on stderr) and script (transcript events).
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Ui.h"

namespace vantor {

class TfOnline;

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
  // The extraction meter's filled blocks changed.
  virtual void SetMeterPosition(int position) = 0;
  // Shows and plays the animation (update runs).
  virtual void StartAnimation() = 0;
  // The window closed (the loop ends).
  virtual void Closed() = 0;
  // Position and size of the window.
  virtual ui::TRect Bounds() const = 0;
};

// Creates the view of the current front for the window.
std::unique_ptr<IOnlineView> CreateOnlineView(ui::TFront& front, TfOnline& window);
// The real window of the fltk front.
std::unique_ptr<IOnlineView> CreateFltkOnlineView(TfOnline& window);

}  // namespace vantor
