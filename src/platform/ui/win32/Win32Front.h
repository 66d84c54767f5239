// The native Windows front: the program's windows on user32 and comctl32, and the pieces
// every native window shares: wide texts from our UTF-8 strings, the fonts the windows use,
// a fixed-size dialog window with a client area of exact pixels, placement over an owner, the
// modal loop, the raised panel and the masked "hh:mm" time field.
#pragma once

// clang-format off
// The layer's header first: windows.h turns MessageBox into MessageBoxA, and the layer's own
// MessageBox keeps its name.
#include "platform/ui/Ui.h"
#include <windows.h>
#undef MessageBox
#include <commctrl.h>
// clang-format on

#include <functional>
#include <memory>
#include <string>

namespace vantor::ui {

class TWin32Front : public TFront {
 public:
  TWin32Front();
  int ShowMessage(const TMessageRequest& request) override;
  std::unique_ptr<IOnlineView> MakeOnlineView(const TOnlineViewEvents& events) override;
  std::unique_ptr<IAutoUpdateView> MakeAutoUpdateView(IAutoUpdateDialog& dialog) override;
  bool ShowWorkItemProperties(const TWindowRef* parent, TWorkItemProperties& props) override;
  void ReportError(const std::string& text) override;
  void ProcessMessages() override;
  void WaitEvents(int timeoutMs) override;
  bool Interactive() const override { return true; }
  void SetCursor(TCursor cursor) override;
};

namespace win32 {

// UTF-8 <-> UTF-16.  Invalid UTF-8 sequences become U+FFFD.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
// The text of a window or control as UTF-8.
std::string WindowText(HWND window);
void SetWindowTextUtf8(HWND window, const std::string& text);

// The fonts of the windows: "MS Sans Serif" 11 pixels (the forms), bold "System" 13 pixels
// (labels and buttons of the progress and update windows), Fixedsys (weekday list, time).
HFONT FormFont();
HFONT SystemBoldFont();
HFONT FixedFont();
// The bold "System" font when the text fits the width in it, else a smaller bold font (the
// fonts that stand in for "System" on some systems run wider than the original).
HFONT FittingBoldFont(const std::string& text, int width);

// Where a window of outer size w x h goes over an owner's outer bounds: centred, each
// coordinate taken only when it is 0 or more, else the given fallback coordinate.
TRect CenterOver(const TRect& owner, int w, int h, int fallbackLeft, int fallbackTop);
// The screen-centred position of a window of outer size w x h.
TRect CenterOnScreen(int w, int h);
// Outer bounds of a window (also while hidden).
TRect WindowBounds(HWND window);

// A fixed dialog window (caption with close box, no minimise or maximise box) of the given
// client size, hidden; the dialog procedure gets param at WM_INITDIALOG.  Enter presses the
// focused button or the default one; what Escape and the close box do is the procedure's.
HWND CreateFormWindow(HWND owner, int clientWidth, int clientHeight, const std::string& caption,
                      DLGPROC proc, void* param);
// A child control at client pixel coordinates with the given font.
HWND AddControl(HWND parent, const wchar_t* windowClass, const std::string& text, DWORD style,
                int x, int y, int w, int h, int id, HFONT font, DWORD exStyle = 0);
// A panel: a child that paints a raised (or no) bevel; controls may be placed inside it.
HWND AddPanel(HWND parent, int x, int y, int w, int h, bool raised);
// A tooltip for a control (shown while the pointer rests on it).
void AddTooltip(HWND dialog, HWND control, const std::string& text);

// Shows window modally: the owner (if any) is disabled, messages are handled until done()
// is true (or the window does not exist), then the owner is enabled again and the window
// hidden.
void RunModal(HWND window, HWND owner, const std::function<bool()>& done);
// The window of this thread that a new modal window should belong to: the active one, else
// the program's main window while it is visible, else none.
HWND ModalOwner();
// The program's main window (the progress window), set by its view.
void SetMainWindow(HWND window);
HWND MainWindow();

// The masked time field: "hh:mm" with the colon fixed, digits typed over the places, blanks
// for places cleared; at most 5 characters.  onChange gets the new text after every edit.
HWND AddTimeField(HWND parent, int x, int y, int w, int h, int id,
                  std::function<void(const std::string&)> onChange);
// Whether the field's text is a valid time (two-digit hours 00-23, minutes 00-59).
bool TimeFieldValid(HWND field);
// The red background of an invalid entry; answers WM_CTLCOLOREDIT for the field (returns
// null when the entry is valid and the default colours apply).
HBRUSH TimeFieldColors(HWND field, HDC dc);

// The application's cursor: the hourglass while busy.
bool Busy();

}  // namespace win32

}  // namespace vantor::ui
