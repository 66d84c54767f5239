// The work item's properties as a small native dialog: seven weekday boxes, the start time,
// OK and Cancel.  OK is enabled only while at least one day is ticked and the time is valid;
// Escape and the close box cancel.
#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/win32/Win32Front.h"
#include "platform/ui/win32/Win32Ids.h"

namespace vantor::ui {

namespace {

using namespace win32;
using namespace win32ids;

// The client size in pixels.
constexpr int kWidth = 360, kHeight = 226;

// The constructor builds the dialog hidden with the values from props, Run shows it modally and
// writes the values back, and Proc records closed_ and confirmed_, which the modal loop polls.
class TPropertiesDialog {
 public:
  // The window is created without an owner; Run sets the owner just before it is shown.
  explicit TPropertiesDialog(const TWorkItemProperties& props) {
    window_ =
        CreateFormWindow(nullptr, kWidth, kHeight, "Eigenschaften - " + props.Name, Proc, this);
    HFONT font = FormFont();
    HWND frame = AddControl(window_, L"BUTTON", "Zeitplan: wöchentlich", WS_VISIBLE | BS_GROUPBOX,
                            8, 8, kWidth - 16, 164, 0, font);
    AddControl(window_, L"STATIC", "An folgenden Tagen:", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 18,
               30, 200, 16, 0, font);
    // Monday first as calendars here show the week; the bits stay Sunday = 0.
    static const int kOrder[7] = {1, 2, 3, 4, 5, 6, 0};
    for (int i = 0; i < 7; ++i) {
      const int d = kOrder[i];
      // Monday to Thursday fill column 0, rows 0..3, and Friday to Sunday fill column 1, rows
      // 0..2. For Sunday, i = 6 gives column 1, row 2, position (176, 96) and ID kPropsDay + 0.
      const int col = i < 4 ? 0 : 1, row = i < 4 ? i : i - 4;
      days_[d] = AddControl(window_, L"BUTTON", kGermanWeekdayNames[d],
                            WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 26 + col * 150,
                            52 + row * 22, 140, 20, kPropsDay + d, font);
      // Box d is ticked when bit d of props.Days is set, so Days 0x41 ticks Sunday and Saturday.
      SendMessageW(days_[d], BM_SETCHECK, ((props.Days >> d) & 1) ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    AddControl(window_, L"STATIC", "Startzeit:", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 18, 145, 80,
               16, 0, font);
    // Every edit of the time field calls Update, so OK follows the validity of the time; the
    // captured this stays valid because the destructor destroys the window.
    time_ = AddTimeField(window_, 102, 141, 54, 25, kPropsTime,
                         [this](const std::string&) { Update(); });
    SetWindowTextUtf8(time_, FormatClockTime(props.Hour, props.Minute));
    ok_ = AddControl(window_, L"BUTTON", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                     kWidth - 166, 186, 75, 25, IDOK, font);
    AddControl(window_, L"BUTTON", "Abbrechen", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
               kWidth - 83, 186, 75, 25, IDCANCEL, font);
    // Enter then sends IDOK, which is checked in Proc against the enabled state of OK.
    SendMessageW(window_, DM_SETDEFID, IDOK, 0);
    // The group box goes to the bottom of the z-order, so it is drawn beneath the controls placed
    // over it.
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // OK starts out enabled or disabled according to the initial days and time.
    Update();
  }
  ~TPropertiesDialog() { DestroyWindow(window_); }

  bool Run(const TWindowRef* parent, TWorkItemProperties& props) {
    HWND owner = ModalOwner();
    // Setting GWLP_HWNDPARENT makes ModalOwner's window the owner, which RunModal disables while
    // the dialog runs. Without a parent, the dialog keeps the position CreateFormWindow gave it.
    SetWindowLongPtrW(window_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    const TRect own = WindowBounds(window_);
    if (parent != nullptr) {
      const TRect at = CenterOver(parent->Bounds(), own.Width, own.Height, own.Left, own.Top);
      SetWindowPos(window_, nullptr, at.Left, at.Top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(window_, SW_SHOW);
    SetFocus(ok_);
    // RunModal returns once Proc sets closed_, whether through OK, Cancel, Escape or the close
    // box.
    RunModal(window_, owner, [this] { return closed_; });
    // After a cancel, props stay untouched.
    if (!confirmed_) return false;
    uint16_t mask = 0;
    for (int d = 0; d < 7; ++d)
      if (SendMessageW(days_[d], BM_GETCHECK, 0, 0) == BST_CHECKED) mask |= uint16_t(1u << d);
    int hour = 0, minute = 0;
    if (mask == 0 || !ParseClockTime(WindowText(time_), hour, minute)) return false;
    props.Days = mask;
    props.Hour = hour;
    props.Minute = minute;
    return true;
  }

 private:
  void Update() {
    bool anyDay = false;
    for (HWND day : days_) anyDay = anyDay || SendMessageW(day, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // OK is enabled only while at least one day is ticked and the time field holds a valid time.
    EnableWindow(ok_, anyDay && TimeFieldValid(time_));
  }

  static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      return FALSE;
    }
    auto* self = reinterpret_cast<TPropertiesDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) return FALSE;
    switch (message) {
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // A notification from any of the seven day boxes re-evaluates OK.
        if (id >= kPropsDay && id < kPropsDay + 7) {
          self->Update();
          return TRUE;
        }
        if (id == IDOK) {
          if (!IsWindowEnabled(self->ok_)) return TRUE;  // Enter while OK is off
          self->confirmed_ = true;
          self->closed_ = true;
          return TRUE;
        }
        if (id == IDCANCEL) {
          self->closed_ = true;
          return TRUE;
        }
        return FALSE;
      }
      case WM_CTLCOLOREDIT:
        // Only the time field can turn red; every other edit control, and a valid time, gets FALSE
        // and the default colours.
        if (reinterpret_cast<HWND>(lParam) == self->time_) {
          if (HBRUSH red = TimeFieldColors(self->time_, reinterpret_cast<HDC>(wParam)))
            return reinterpret_cast<INT_PTR>(red);
        }
        return FALSE;
      case WM_CLOSE:
        // The close box acts like Cancel: the loop ends with confirmed_ still false.
        self->closed_ = true;
        return TRUE;
      default:
        return FALSE;
    }
  }

  HWND window_ = nullptr;
  HWND days_[7] = {};
  HWND time_ = nullptr;
  HWND ok_ = nullptr;
  // confirmed_ is set only by an enabled OK; closed_ ends the modal loop.
  bool confirmed_ = false;
  bool closed_ = false;
};

}  // namespace

// Modal to the active window, centred over parent when given.
bool TWin32Front::ShowWorkItemProperties(const TWindowRef* parent, TWorkItemProperties& props) {
  // The dialog lives on the stack, so its window is destroyed as soon as Run has returned.
  TPropertiesDialog dialog(props);
  return dialog.Run(parent, props);
}

}  // namespace vantor::ui
