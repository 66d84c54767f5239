// The automatic-update dialog as a native window: two group boxes, the read-only memo, the
// weekday drop-down list, the picture button for the properties, the masked time field (red
// while invalid), the task buttons, tooltips, and "&Starten"/"&Abbrechen" on a raised panel.

#include <memory>

#include "platform/ui/Views.h"
#include "platform/ui/win32/Win32Front.h"
#include "platform/ui/win32/Win32Ids.h"

namespace vantor::ui {

namespace {

using namespace win32;
using namespace win32ids;

// A small calendar sheet for the properties button: red header, white page, grid of days.
HBITMAP CalendarPicture() {
  // The bitmap is drawn once, on the first call, and that same handle is returned to every later
  // caller. It is drawn in a memory DC that matches the screen, and the screen DC is released as
  // soon as the bitmap exists.
  static HBITMAP picture = [] {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    // The previous object is selected back before DeleteDC, so the finished bitmap is no longer
    // selected into any DC and can be handed to a button.
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    HBRUSH red = CreateSolidBrush(RGB(192, 0, 0));
    RECT page{1, 2, 15, 15};
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &page, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT header{1, 2, 15, 6};
    FillRect(dc, &header, red);
    // The grid is three rows of four dots: x = 3, 6, 9, 12 and y = 8, 10, 12, all inside the white
    // page below the header, which ends at y 6.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) SetPixel(dc, 3 + col * 3, 8 + row * 2, RGB(0, 0, 0));
    // Only the brush created here is deleted; the stock white and black brushes are not.
    DeleteObject(red);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
  }();
  return picture;
}

// The view reads all its state from the dialog in Render and sends each user action through Proc
// to the dialog's methods. Closing only sets closed_, which ends the RunModal loop in ShowModal.
class Win32AutoUpdateView : public IAutoUpdateView {
 public:
  explicit Win32AutoUpdateView(IAutoUpdateDialog& dialog) : dialog_(dialog) {
    // this travels as the creation parameter. Proc stores it at WM_INITDIALOG, and every message
    // before that is left unhandled.
    window_ =
        CreateFormWindow(nullptr, IAutoUpdateDialog::kClientWidth, IAutoUpdateDialog::kClientHeight,
                         IAutoUpdateDialog::kCaption, Proc, this);
    HFONT font = SystemBoldFont();

    // The information group is disabled: nothing inside it can be focused or edited.
    HWND info = AddPanel(window_, 7, 4, 466, 173, false);
    HWND infoFrame = AddControl(info, L"BUTTON", "Allgemeine Informationen zum Update",
                                WS_VISIBLE | BS_GROUPBOX, 0, 0, 466, 173, 0, font);
    // The memo's lines are its own: the font is one in which the longest fixed line (those the
    // dialog opens with) fits.
    std::string longest;
    // Lines are compared by byte count of their UTF-8 text, not by pixel width, so a line with
    // umlauts counts as longer than its visible length.
    for (const auto& line : dialog_.MemoLines())
      if (line.size() > longest.size()) longest = line;
    // The longest line is measured against 441 pixels, which is 8 less than the memo's width of
    // 449.
    memo_ = AddControl(info, L"EDIT", "", WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                       8, 16, 449, 149, kMemo, FittingBoldFont(longest, 449 - 8), WS_EX_CLIENTEDGE);
    // A disabled parent passes no input to its children, so the memo inside it cannot take focus.
    EnableWindow(info, FALSE);
    ShowWindow(info, SW_SHOW);

    // Planner controls are placed relative to the group's corner; for example, the weekday list
    // lands at (113, 224) in the window.
    const int gx = 7, gy = 182;
    HWND planner = AddControl(window_, L"BUTTON", "Taskplaner", WS_VISIBLE | BS_GROUPBOX, gx, gy,
                              466, 109, 0, font);
    const char* label1 = "Aufnahme in den Windows-Taskplaner für wöchentlich Ausführung";
    // The label is a child of the window, not of the group box, so it lies over the box as a
    // sibling.
    AddControl(window_, L"STATIC", label1, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, gx + 8,
               gy + 19, 450, 16, 0, FittingBoldFont(label1, 450));
    AddControl(window_, L"STATIC", "&Wochentag", WS_VISIBLE | SS_LEFT, gx + 16, gy + 45, 88, 16, 0,
               font);
    // For a drop-down list the height of 200 covers the open list, not the closed box.
    day_ = AddControl(window_, L"COMBOBOX", "",
                      WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, gx + 106, gy + 42,
                      175, 200, kDay, FixedFont());
    // Items are added in order, so a list index is the same number that DayIndex returns and
    // SelectDay receives.
    for (const auto& item : IAutoUpdateDialog::cBoxTagItems())
      SendMessageW(day_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    show_ = AddControl(window_, L"BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP,
                       gx + 290, gy + 42, 23, 22, kShow, font);
    SendMessageW(show_, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(CalendarPicture()));
    AddTooltip(window_, show_, "Startet den Windows - Taskmanager ");
    AddControl(window_, L"STATIC", "&Uhrzeit", WS_VISIBLE | SS_LEFT, gx + 16, gy + 68, 88, 16, 0,
               font);
    // Each user edit of the field reaches SetTimeText, except while Render is running.
    time_ =
        AddTimeField(window_, gx + 107, gy + 68, 54, 25, kTime, [this](const std::string& text) {
          if (!rendering_) dialog_.SetTimeText(text);
        });
    // kCaptionNew is only the starting text; Render replaces it with TaskButtonCaption.
    taskStart_ = AddControl(window_, L"BUTTON", IAutoUpdateDialog::kCaptionNew,
                            WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, gx + 326, gy + 40, 116, 25,
                            kTaskStart, font);
    AddTooltip(window_, taskStart_, "Ändert einen bestehenden Task oder nimmt ihn neu auf");
    taskDelete_ =
        AddControl(window_, L"BUTTON", "Task &Löschen", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                   gx + 326, gy + 72, 116, 25, kTaskDelete, font);
    AddTooltip(window_, taskDelete_, "Löscht einen existierenden Task");

    // The raised strip along the bottom lies under the Starten and Abbrechen buttons, which are
    // children of the window placed at y 312.
    HWND panel = AddPanel(window_, 0, 304, 482, 41, true);
    ShowWindow(panel, SW_SHOW);
    start_ = AddControl(window_, L"BUTTON", "&Starten", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                        256, 312, 107, 25, IDOK, font);
    AddTooltip(window_, start_, "Startet das automatische Update");
    AddControl(window_, L"BUTTON", "&Abbrechen", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 368, 312,
               107, 25, kCancel, font);
    // With IDOK as the default button, Enter in the form triggers Starten.
    SendMessageW(window_, DM_SETDEFID, IDOK, 0);
    // Frames and panels lie below the controls drawn on them.
    SetWindowPos(infoFrame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Each call puts one window at the bottom in turn, so info ends up lowest, then panel, then
    // planner. infoFrame is a child of info, so it is lowered only beneath the memo.
    for (HWND back : {planner, panel, info})
      SetWindowPos(back, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The controls show the dialog's state before the window is first displayed.
    Render();
  }

  // Destroying the window also destroys its children, including the time field, whose own
  // procedure frees its state.
  ~Win32AutoUpdateView() override { DestroyWindow(window_); }

  void Render() override {
    rendering_ = true;
    std::string memo;
    // Lines are joined with CR LF, because a multiline edit breaks lines only at that pair.
    for (size_t i = 0; i < dialog_.MemoLines().size(); ++i) {
      if (i > 0) memo += "\r\n";
      memo += dialog_.MemoLines()[i];
    }
    SetWindowTextUtf8(memo_, memo);
    SendMessageW(day_, CB_SETCURSEL, static_cast<WPARAM>(dialog_.DayIndex()), 0);
    // The text is rewritten only when it differs, so the caret is not moved while the user is
    // typing. The repaint refreshes the red or normal background.
    if (WindowText(time_) != dialog_.TimeText()) {
      SetWindowTextUtf8(time_, dialog_.TimeText());
      InvalidateRect(time_, nullptr, TRUE);
    }
    SetWindowTextUtf8(taskStart_, dialog_.TaskButtonCaption());
    EnableWindow(taskDelete_, dialog_.TaskDeleteEnabled());
    EnableWindow(show_, dialog_.TaskShowEnabled());
    rendering_ = false;
  }

  void ShowModal() override {
    // closed_ is reset so the same view can be shown more than once.
    closed_ = false;
    HWND owner = ModalOwner();
    // Setting the parent link on a top-level window sets its owner, which may be null.
    SetWindowLongPtrW(window_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // The window is centred on the screen, not over its owner.
    const TRect screenAt =
        CenterOnScreen(WindowBounds(window_).Width, WindowBounds(window_).Height);
    SetWindowPos(window_, nullptr, screenAt.Left, screenAt.Top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOW);
    SetFocus(start_);
    // RunModal returns once Close has set closed_. The window is then hidden, not destroyed.
    RunModal(window_, owner, [this] { return closed_; });
  }

  TRect Bounds() const override { return WindowBounds(window_); }

 private:
  void Close() { closed_ = true; }

  // Returning TRUE marks a message as handled; returning FALSE leaves it to the default dialog
  // handling.
  static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      return FALSE;
    }
    auto* self = reinterpret_cast<Win32AutoUpdateView*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) return FALSE;
    switch (message) {
      case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        // A change in the weekday list is the only notification accepted here that is not a button
        // click.
        if (id == kDay && code == CBN_SELCHANGE) {
          self->dialog_.SelectDay(static_cast<int>(SendMessageW(self->day_, CB_GETCURSEL, 0, 0)));
          return TRUE;
        }
        if (code != BN_CLICKED) return FALSE;
        switch (id) {
          case IDOK:
            // The dialog acts on Starten before the close flag ends the modal loop.
            self->dialog_.btnStartClick();
            self->Close();
            return TRUE;
          // Abbrechen has its own ID instead of IDCANCEL, so it closes the dialog while Escape
          // does not.
          case kCancel:
            self->Close();
            return TRUE;
          case IDCANCEL:
            // Escape: the dialog names no cancel button, so it does nothing.
            return TRUE;
          case kTaskStart:
            // The time text is checked by ParseClockTime.
            if (!TimeFieldValid(self->time_)) {
              // The masked field is not left while its entry is invalid.
              MessageBeep(MB_OK);
              SetFocus(self->time_);
              return TRUE;
            }
            self->dialog_.btnTaskStartClick();
            return TRUE;
          case kTaskDelete:
            self->dialog_.btnTaskDeleteClick();
            return TRUE;
          case kShow:
            self->dialog_.sbZeigenClick();
            return TRUE;
          default:
            return FALSE;
        }
      }
      case WM_CTLCOLORSTATIC:
        // The read-only memo keeps the white of an entry field (a read-only edit would be
        // grey).
        if (reinterpret_cast<HWND>(lParam) == self->memo_) {
          // Returning a brush handle from the dialog procedure is how a colour message is
          // answered. Every other static control gets FALSE and keeps the default colours.
          SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
          SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
          return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
        }
        return FALSE;
      case WM_CTLCOLOREDIT:
        if (reinterpret_cast<HWND>(lParam) == self->time_) {
          // A null brush means the time is valid, and the field keeps its default colours.
          if (HBRUSH red = TimeFieldColors(self->time_, reinterpret_cast<HDC>(wParam)))
            return reinterpret_cast<INT_PTR>(red);
        }
        return FALSE;
      case WM_CLOSE:
        // The close box cancels (the run ends).
        self->Close();
        return TRUE;
      default:
        return FALSE;
    }
  }

  // dialog_ is a reference, so the dialog must outlive the view. Every handle below is a child of
  // window_ and goes away with it.
  IAutoUpdateDialog& dialog_;
  HWND window_ = nullptr;
  HWND memo_ = nullptr;
  HWND day_ = nullptr;
  HWND show_ = nullptr;
  HWND time_ = nullptr;
  HWND taskStart_ = nullptr;
  HWND taskDelete_ = nullptr;
  HWND start_ = nullptr;
  // rendering_ is true only while Render runs. closed_ is what the modal loop polls.
  bool rendering_ = false;
  bool closed_ = false;
};

}  // namespace

// The factory ties the Windows front to this view; callers see only IAutoUpdateView.
std::unique_ptr<IAutoUpdateView> TWin32Front::MakeAutoUpdateView(IAutoUpdateDialog& dialog) {
  return std::make_unique<Win32AutoUpdateView>(dialog);
}

}  // namespace vantor::ui
