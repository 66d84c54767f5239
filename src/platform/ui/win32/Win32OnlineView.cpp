// The progress window as a native window: help panel and "&Beenden" after a wrong call, the
// step label, the progress bar, the extraction meter, the copy animation and the status bar
// with its two panels.

#include <cmath>
#include <memory>
#include <vector>

#include "platform/ui/Views.h"
#include "platform/ui/win32/Win32Front.h"
#include "platform/ui/win32/Win32Ids.h"

namespace vantor::ui {

namespace {

using namespace win32;
using namespace win32ids;

// The native window takes its client size from IOnlineView's constants, so its layout matches the
// size that the view interface states.
constexpr int kClientWidth = IOnlineView::kClientWidth;
constexpr int kClientHeight = IOnlineView::kClientHeight;
// RegisterClassesOnce registers these class names, and AddControl creates the meter and the
// animation by name, so the registration has to come first.
const wchar_t kMeterClass[] = L"VantorMeter";
const wchar_t kAnimationClass[] = L"VantorCopyAnimation";

// The extraction meter: a 3-D frame and the filled blocks (navy); the window's user data points
// to the blocks.
LRESULT CALLBACK MeterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Returning 1 marks the background as erased. WM_PAINT fills the whole client area itself, so
  // skipping the erase avoids a flash of background.
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT r;
  GetClientRect(window, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  // A function-static brush, created at the first paint and then kept and shared by every meter
  // window.
  static HBRUSH navy = CreateSolidBrush(RGB(0, 0, 128));
  // The user data holds the address of the view's meterBlocks_ (set in the constructor); while it
  // is 0, only the frame is painted. Each block is stored as left, top, width and height in meter
  // client pixels, so {5,3,4,10} becomes the RECT {5,3,9,13}.
  if (const auto* blocks =
          reinterpret_cast<const std::vector<TRect>*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    for (const TRect& b : *blocks) {
      RECT block{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
      FillRect(dc, &block, navy);
    }
  }
  EndPaint(window, &ps);
  return 0;
}

// A copy animation of our own for systems without the shell's: a sheet flies from one folder
// to the other in 34 frames.
LRESULT CALLBACK AnimationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      // The window's user data serves as the frame counter. Every timer tick increments it and
      // invalidates the window without an erase.
      SetWindowLongPtrW(window, GWLP_USERDATA, GetWindowLongPtrW(window, GWLP_USERDATA) + 1);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC target = BeginPaint(window, &ps);
      RECT r;
      GetClientRect(window, &r);
      // The frame is drawn into a memory bitmap and copied to the screen in one BitBlt, so the
      // moving sheet does not flicker.
      HDC dc = CreateCompatibleDC(target);
      HBITMAP bitmap = CreateCompatibleBitmap(target, r.right, r.bottom);
      HGDIOBJ old = SelectObject(dc, bitmap);
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      HBRUSH folder = CreateSolidBrush(RGB(230, 190, 80));
      HPEN edge = CreatePen(PS_SOLID, 1, RGB(150, 110, 30));
      HGDIOBJ oldPen = SelectObject(dc, edge);
      HGDIOBJ oldBrush = SelectObject(dc, folder);
      // Two folders are drawn, one at x 8 and one 64 pixels from the right edge, each a 22x8 tab
      // above a 56x36 body.
      for (int fx : {8, static_cast<int>(r.right) - 64}) {
        Rectangle(dc, fx, 12, fx + 22, 20);
        Rectangle(dc, fx, 18, fx + 56, 54);
      }
      // The counter modulo 34 gives frames 0..33, and t runs from 0 to 1. In a 273-wide window, sx
      // runs from 30 (frame 0) to 30 + 181 = 211 (frame 33), while sy is 16 at both ends and about
      // 3 in the middle frames, so the sheet arcs upward.
      const int frame = static_cast<int>(GetWindowLongPtrW(window, GWLP_USERDATA) % 34);
      const double t = frame / 33.0;
      const int sx = 30 + static_cast<int>(t * (r.right - 92));
      const int sy = 16 - static_cast<int>(std::sin(t * 3.14159) * 14);
      SelectObject(dc, GetStockObject(WHITE_BRUSH));
      SelectObject(dc, GetStockObject(BLACK_PEN));
      Rectangle(dc, sx, sy, sx + 16, sy + 20);
      for (int line = 0; line < 4; ++line) {
        MoveToEx(dc, sx + 3, sy + 4 + line * 4, nullptr);
        LineTo(dc, sx + 13, sy + 4 + line * 4);
      }
      // After the copy, the original pen, brush and bitmap are selected back into the DC before
      // the created objects are deleted, because GDI objects still selected into a DC must not be
      // deleted.
      BitBlt(target, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(edge);
      DeleteObject(folder);
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
      EndPaint(window, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The static flag makes later calls return at once. wc is reused, so both classes share the
// instance and the cursor and differ only in procedure and name.
void RegisterClassesOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSW wc{};
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpfnWndProc = MeterProc;
  wc.lpszClassName = kMeterClass;
  RegisterClassW(&wc);
  wc.lpfnWndProc = AnimationProc;
  wc.lpszClassName = kAnimationClass;
  RegisterClassW(&wc);
}

// The native IOnlineView. It owns a dialog window that is created hidden, together with its
// children; the dialog procedure finds the object through DWLP_USER, and destroying window_ in the
// destructor also destroys the children.
class Win32OnlineView : public IOnlineView {
 public:
  // The window has no owner and is registered as the main window, so while it is visible
  // ModalOwner can give it to later modal windows. The button, label, bar, meter and animation are
  // created without WS_VISIBLE and appear only through the Show... and Start methods.
  explicit Win32OnlineView(const TOnlineViewEvents& events) : events_(events) {
    RegisterClassesOnce();
    window_ =
        CreateFormWindow(nullptr, kClientWidth, kClientHeight, "Internet Download ...", Proc, this);
    SetMainWindow(window_);

    // AddPanel takes no identifier, so the panel's ID is set afterwards; tests find the panel
    // through kHelpPanel.
    panel_ = AddPanel(window_, 8, 8, 385, 97, true);
    SetWindowLongPtrW(panel_, GWLP_ID, kHelpPanel);
    // One font for the help text: the bold system font when every line fits the panel.
    const char* longest[] = {"Programmaufruf mit folgenden Pflichtparametern",
                             "P=Verzeichnis in dem Dateien gespeichert werden"};
    // The usable width is the panel's 385 pixels, minus 2 for the bevel, minus the label's x (37
    // for the heading, 14 for the other lines). The second check runs only when the heading kept
    // the bold font, and panelFont_ must be chosen before Label uses it.
    panelFont_ = FittingBoldFont(longest[0], 385 - 2 - 37);
    if (panelFont_ == SystemBoldFont()) panelFont_ = FittingBoldFont(longest[1], 385 - 2 - 14);
    Label(panel_, 37, 8, "Programmaufruf mit folgenden Pflichtparametern");
    Label(panel_, 14, 34, "A=Internetadresse");
    Label(panel_, 14, 50, "P=Verzeichnis in dem Dateien gespeichert werden");
    Label(panel_, 14, 66, "D=Dateiname des Archiv auf dem Server");

    btnEnde_ = AddControl(window_, L"BUTTON", "&Beenden", WS_TABSTOP | BS_PUSHBUTTON, 161, 112, 75,
                          25, kBtnEnde, SystemBoldFont());
    lblInfo_ = AddControl(window_, L"STATIC", "lblInfo", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 24, 16,
                          360, 16, kLblInfo, SystemBoldFont());
    progress_ = AddControl(window_, PROGRESS_CLASSW, "", 0, 22, 35, 369, 16, kProgressBar, nullptr);
    // Until ShowDownloadControls sets the real maximum, the bar has the range 0..10 and stands at
    // 1.
    SendMessageW(progress_, PBM_SETRANGE32, 0, 10);
    SendMessageW(progress_, PBM_SETPOS, 1, 0);
    meter_ =
        AddControl(window_, kMeterClass, "", 0, 23, 72, kMeterWidth, kMeterHeight, kMeter, nullptr);
    // MeterProc reads this vector through the pointer, so meterBlocks_ must outlive the meter. The
    // destructor body destroys the window before the members are destroyed, which keeps that
    // order.
    SetWindowLongPtrW(meter_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&meterBlocks_));
    animation_ = AddControl(window_, kAnimationClass, "", 0, 64, 40, 273, 60, kAnimation, nullptr);

    // Status bar: panel 0 "Info" (30 wide), panel 1 (500 wide) with the status texts.
    status_ = AddControl(window_, STATUSCLASSNAMEW, "",
                         WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, 0, 143,
                         kClientWidth, 19, kStatusBar, FormFont());
    // SB_SETPARTS takes the right edge of each panel: panel 0 spans 0..30 and panel 1 spans
    // 30..530.
    int parts[2] = {30, 30 + 500};
    SendMessageW(status_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    // Panel 0 keeps the fixed "Info"; SetStatus writes only panel 1.
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Info"));
  }

  ~Win32OnlineView() override {
    // The main window is cleared only while it is still this window, so a registration made by a
    // newer view stays in place.
    if (MainWindow() == window_) SetMainWindow(nullptr);
    DestroyWindow(window_);
  }

  void SetVisible(bool visible) override {
    ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
    // UpdateWindow paints at once instead of waiting for the next pass of the message loop.
    if (visible) UpdateWindow(window_);
  }
  void SetStatus(const std::string& text) override {
    const std::wstring wide = Wide(text);
    // wide lives until SendMessageW returns, and the status bar reads the text during that call.
    SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(wide.c_str()));
    UpdateWindow(status_);
  }
  void SetStep(int position, const std::string& caption) override {
    SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    SetWindowTextUtf8(lblInfo_, caption);
  }
  void ShowDownloadControls(int progressMax) override {
    // The range becomes 0..progressMax, and the step label is emptied before it is shown.
    SendMessageW(progress_, PBM_SETRANGE32, 0, progressMax);
    ShowWindow(progress_, SW_SHOW);
    ShowWindow(meter_, SW_SHOW);
    SetWindowTextW(lblInfo_, L"");
    ShowWindow(lblInfo_, SW_SHOW);
  }
  void ShowHelpPanel() override {
    ShowWindow(panel_, SW_SHOW);
    ShowWindow(btnEnde_, SW_SHOW);
    // "&Beenden" is the window's only control that takes the focus: it has it, so Enter
    // presses it.
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(btnEnde_), TRUE);
  }
  void SetMeterBlocks(const std::vector<TRect>& blocks) override {
    meterBlocks_ = blocks;
    // FALSE skips the erase, because MeterProc fills the whole client area itself. UpdateWindow
    // then repaints at once.
    InvalidateRect(meter_, nullptr, FALSE);
    UpdateWindow(meter_);
  }
  void StartAnimation() override {
    ShowWindow(animation_, SW_SHOW);
    // Timer 1 at 60 ms per frame gives 34 × 60 = 2040 ms per flight. Calling this again resets the
    // same timer instead of adding a second one.
    SetTimer(animation_, 1, 60, nullptr);
  }
  void Closed() override {
    KillTimer(animation_, 1);
    // The window is only hidden here; it is destroyed by the destructor.
    ShowWindow(window_, SW_HIDE);
  }
  TRect Bounds() const override { return WindowBounds(window_); }

 private:
  // Coordinates are relative to the panel, and each label reaches the panel's inner right edge
  // (385 - 2). The ID is 0 because nothing looks these labels up.
  void Label(HWND parent, int x, int y, const char* text) {
    AddControl(parent, L"STATIC", text, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, x, y,
               385 - 2 - x, 16, 0, panelFont_);
  }

  // WM_INITDIALOG brings the object pointer that was passed to CreateFormWindow. Messages that
  // arrive before it find a null pointer and get default handling, and returning FALSE leaves the
  // focus unset.
  static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      return FALSE;
    }
    auto* self = reinterpret_cast<Win32OnlineView*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) return FALSE;
    switch (message) {
      case WM_COMMAND:
        // Only a click on "&Beenden" reaches OnEnde. Every other command returns TRUE and is
        // swallowed, including the IDOK and IDCANCEL that Enter and Escape produce.
        if (LOWORD(wParam) == kBtnEnde && HIWORD(wParam) == BN_CLICKED) {
          if (self->events_.OnEnde) self->events_.OnEnde();
          return TRUE;
        }
        // Escape does nothing: the window has no cancel button.  Enter presses the focused
        // button (the dialog manager sends its identifier).
        return TRUE;
      case WM_CLOSE:
        // The close box closes through the window's own close handling; a running job goes
        // on to its end.
        if (self->events_.OnClose) self->events_.OnClose();
        // TRUE without destroying the window keeps it alive, so OnClose decides what happens next.
        return TRUE;
      case WM_SETCURSOR:
        // While Busy() is true, the busy cursor is set over the whole window. The TRUE in
        // DWLP_MSGRESULT tells the system that the cursor was handled, so the class cursor does
        // not replace it.
        if (Busy()) {
          ::SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));
          SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  }

  TOnlineViewEvents events_;
  std::vector<TRect> meterBlocks_;
  HWND window_ = nullptr;
  HWND panel_ = nullptr;
  HWND btnEnde_ = nullptr;
  HWND lblInfo_ = nullptr;
  HWND progress_ = nullptr;
  HWND meter_ = nullptr;
  HWND animation_ = nullptr;
  HWND status_ = nullptr;
  // The font of the help labels, chosen in the constructor before the labels are created.
  HFONT panelFont_ = nullptr;
};

}  // namespace

std::unique_ptr<IOnlineView> TWin32Front::MakeOnlineView(const TOnlineViewEvents& events) {
  // Each call builds a new window; the returned object owns it.
  return std::make_unique<Win32OnlineView>(events);
}

}  // namespace vantor::ui
