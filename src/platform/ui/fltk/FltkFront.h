// The fltk front: real windows on an X display, and the pieces every fltk window of the
// program shares: literal texts, the dialog window (keys, close box, window-manager hints),
// placement over an owner, the group-box frame, and what happens when the display goes away.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Ui.h"

class Fl_Button;

namespace vantor::ui {

class TFltkFront : public TFront {
 public:
  // Tries to open the display; returns null when none can be opened (the caller then
  // falls back to the console front instead of exiting).
  static std::unique_ptr<TFltkFront> TryCreate();
  int ShowMessage(const TMessageRequest& request) override;
  std::unique_ptr<IOnlineView> MakeOnlineView(const TOnlineViewEvents& events) override;
  std::unique_ptr<IAutoUpdateView> MakeAutoUpdateView(IAutoUpdateDialog& dialog) override;
  bool ShowWorkItemProperties(const TWindowRef* parent, TWorkItemProperties& props) override;
  void ReportError(const std::string& text) override;
  void ProcessMessages() override;
  void WaitEvents(int timeoutMs) override;
  // Nobody can answer once the display is gone.
  bool Interactive() const override { return !DisplayLost(); }
  void SetCursor(TCursor cursor) override;
  // Screen size, for centring.
  static TRect Screen();
  // True once the connection to the X server broke (the server ended or was killed).  From
  // then on no window is shown or drawn: a running job goes on to its end as if the user had
  // closed the window, and every later question takes its default answer.
  static bool DisplayLost();

 private:
  TFltkFront() = default;
};

namespace fltk {

// The text as FLTK draws it literally in a label: "@" would start a symbol.
std::string LiteralLabel(const std::string& text);

// The window manager's frame around a client area.
struct TFrameExtents {
  int Left = 1, Right = 1, Top = 20, Bottom = 1;
};
// The frame the window manager put around our windows (the last one it told), or a guess.
TFrameExtents FrameExtents();

// Where a window of client size w x h goes: centred over the owner's client area (owner given)
// or on the screen.  Each coordinate whose frame would begin above or left of the screen (or end
// below or right of it) falls back to the centre of the screen.
TRect PlaceWindow(const TRect* owner, int w, int h);
// The same on a given screen with a given frame (tests).
TRect PlaceWindowOn(const TRect& screen, const TFrameExtents& frame, const TRect* owner, int w,
                    int h);

// A dialog window as the program's windows behave: Enter presses the focused button, else the
// default one; Escape presses the cancel button, or does nothing without one; the close box
// runs OnClose, or is not offered at all (CloseBox false); no minimise or maximise box.
class TDialogWindow : public Fl_Double_Window {
 public:
  TDialogWindow(int w, int h, const char* caption);
  TDialogWindow(int x, int y, int w, int h, const char* caption);
  ~TDialogWindow() override;
  Fl_Button* DefaultButton = nullptr;
  Fl_Button* CancelButton = nullptr;
  bool CloseBox = true;
  std::function<void()> OnClose;  // the close box; empty: hides the window
  int handle(int event) override;
  void show() override;
  void hide() override;
  // Waits until the window is hidden (or the display is gone).
  void RunModal();

 private:
  void Init();
  static void Restore(void* self);
  bool hiding_ = false;
  static bool Press(Fl_Button* button);
  void SetWindowManagerHints();
};

// A frame with its caption on the top edge, as a group box draws it.
class TGroupBox : public Fl_Group {
 public:
  TGroupBox(int x, int y, int w, int h, const char* caption, Fl_Font font, int size);

 protected:
  void draw() override;
};

}  // namespace fltk

}  // namespace vantor::ui
