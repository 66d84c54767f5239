/*
 * Provides the Windows helpers behind the native forms and the front's message boxes, message
 * pumping and cursor. A form is an empty dialog template created hidden, then filled with controls
 * placed in pixels through AddControl, AddPanel, AddTimeField and AddTooltip, and run by RunModal
 * until a callback reports it is done. ShowMessage installs a thread-local CBT hook. That hook
 * subclasses the first dialog-class window created, and the wrapper relabels the buttons in
 * German, centres the box and can block closing. State is kept in file-level globals and in window
 * properties or user data: the main window, the busy flag, the centring request in progress, each
 * panel's raised flag and each time field's callback.
 */
#include "platform/ui/win32/Win32Front.h"

#include <memory>

#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/WindowFront.h"

namespace vantor::ui {

namespace win32 {

namespace {

// gMainWindow is set by SetMainWindow and is used by ModalOwner as the fallback owner. gBusy is
// set by SetCursor and read by Busy.
HWND gMainWindow = nullptr;
bool gBusy = false;

// The message box being opened and the owner bounds it is centred over.
struct TCentring {
  // CentreHook resets this to null once it has removed itself, so ShowMessage unhooks only a hook
  // that is still installed.
  HHOOK hook = nullptr;
  // These bounds are used only when centre is true.
  TRect owner;
  bool centre = false;
  bool noClose = false;  // Yes/No without Cancel: no close box, no Escape
};

// The message box's own procedure, wrapped: after its initialisation (which places it) the
// box is centred over the owner; a Yes/No question without Cancel has no cancel answer, so
// the close box is off and Escape does nothing.
LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  // Both properties are set by CentreHook before the box gets any message through this procedure;
  // base is the box's original procedure.
  auto base = reinterpret_cast<WNDPROC>(GetPropW(box, L"VantorBaseProc"));
  auto* c = reinterpret_cast<TCentring*>(GetPropW(box, L"VantorCentring"));
  // Three routes to closing are swallowed: an Escape or Cancel command, WM_CLOSE, and the system
  // close command, whose low four bits are reserved and masked off.
  if (c != nullptr && c->noClose &&
      ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE ||
       (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE)))
    return 0;
  // WM_NCDESTROY is the box's last message. The original procedure and properties are restored
  // before it is passed on. The TCentring lives in ShowMessage, whose MessageBoxW call returns
  // only after the box is gone.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
    RemovePropW(box, L"VantorBaseProc");
    RemovePropW(box, L"VantorCentring");
    return CallWindowProcW(base, box, message, wParam, lParam);
  }
  // The original procedure runs first, so the buttons exist and the box has placed itself before
  // they are relabelled or moved.
  const LRESULT result = CallWindowProcW(base, box, message, wParam, lParam);
  if (message == WM_INITDIALOG && c != nullptr) {
    // The program speaks German whatever the system's language.
    static const struct {
      int id;
      const wchar_t* text;
    } kButtons[] = {{IDYES, L"&Ja"}, {IDNO, L"&Nein"}, {IDOK, L"OK"}, {IDCANCEL, L"Abbrechen"}};
    for (const auto& b : kButtons)
      if (HWND button = GetDlgItem(box, b.id)) SetWindowTextW(button, b.text);
    if (c->noClose) {
      HMENU menu = GetSystemMenu(box, FALSE);
      // Greying the close item in the system menu also disables the close box in the caption.
      if (menu != nullptr) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }
    if (c->centre) {
      const TRect own = WindowBounds(box);
      // The box's own position is the fallback if centring would put its left or top edge below
      // zero.
      const TRect at = CenterOver(c->owner, own.Width, own.Height, own.Left, own.Top);
      SetWindowPos(box, nullptr, at.Left, at.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return result;
}

// gCentring points to the request of the ShowMessage call now running on this thread; ShowMessage
// saves and restores the previous value around each call.
thread_local TCentring* gCentring = nullptr;

// A return of 0 on HCBT_CREATEWND lets the window be created. The hook removes itself after the
// first match, so windows created later are left alone.
LRESULT CALLBACK CentreHook(int code, WPARAM wParam, LPARAM lParam) {
  TCentring* c = gCentring;
  if (c == nullptr) return 0;
  if (code == HCBT_CREATEWND) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    // The class name is read into 16 characters, which is enough for the name it is compared with;
    // longer names are cut off.
    GetClassNameW(box, name, 16);
    if (std::wstring(name) == L"#32770") {
      SetPropW(box, L"VantorCentring", c);
      SetPropW(box, L"VantorBaseProc",
               reinterpret_cast<HANDLE>(
                   SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BoxProc))));
      UnhookWindowsHookEx(c->hook);
      c->hook = nullptr;
      return 0;
    }
  }
  return CallNextHookEx(c->hook, code, wParam, lParam);
}

// GWLP_USERDATA holds the raised flag set by AddPanel; a nonzero value adds a raised edge around
// the button-face fill.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT r;
      GetClientRect(window, &r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      if (GetWindowLongPtrW(window, GWLP_USERDATA) != 0) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // WM_PAINT fills the whole client area, so erasing is reported as done and the background is
      // not painted twice.
      return 1;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      // Controls inside the panel report to the window the panel belongs to.
      return SendMessageW(GetParent(window), message, wParam, lParam);
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

const wchar_t kPanelClass[] = L"VantorPanel";

// Runs once, from CreateFormWindow or AddPanel, and initialises the common controls that tooltips
// need before the panel class is registered.
void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_ANIMATE_CLASS |
                                           ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  WNDCLASSW wc{};
  wc.lpfnWndProc = PanelProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = kPanelClass;
  RegisterClassW(&wc);
}

// ---- the time field ----

struct TTimeField {
  // The state is allocated in AddTimeField and freed at WM_NCDESTROY; base is the edit's original
  // procedure.
  WNDPROC base = nullptr;
  std::function<void(const std::string&)> onChange;
};

// Always returns five characters with ':' at index 2, so writing by position is in range. For
// example, "7" becomes "7 :  ".
std::wstring FieldText(HWND field) {
  wchar_t buf[16] = {};
  GetWindowTextW(field, buf, 16);
  std::wstring text = buf;
  text.resize(5, L' ');
  text[2] = L':';
  return text;
}

// An edit of the user: the new text, the caret, and the owner told.
void SetFieldText(HWND field, const std::wstring& text, int caret) {
  SetWindowTextW(field, text.c_str());
  SendMessageW(field, EM_SETSEL, caret, caret);
  InvalidateRect(field, nullptr, TRUE);
  auto* state = reinterpret_cast<TTimeField*>(GetWindowLongPtrW(field, GWLP_USERDATA));
  if (state != nullptr && state->onChange) state->onChange(Narrow(text));
}

LRESULT CALLBACK TimeFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<TTimeField*>(GetWindowLongPtrW(field, GWLP_USERDATA));
  DWORD start = 0, end = 0;
  switch (message) {
    case WM_CHAR: {
      const wchar_t c = static_cast<wchar_t>(wParam);
      SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      std::wstring text = FieldText(field);
      int pos = static_cast<int>(start);
      // A digit overwrites the character at the caret and jumps over the colon. For example,
      // "12:34" with the caret at 2 and the key 5 becomes "12:54" with the caret at 4. The
      // selection end is ignored here.
      if (c >= L'0' && c <= L'9') {
        if (pos == 2) pos = 3;
        // The text never grows past five characters: at the end, the key only beeps.
        if (pos >= 5) {
          MessageBeep(MB_OK);
          return 0;
        }
        text[static_cast<size_t>(pos)] = c;
        ++pos;
        if (pos == 2) pos = 3;
        SetFieldText(field, text, pos);
        return 0;
      }
      // With a selection, every position in it except the colon is blanked and the caret goes to
      // its start. Without one, the character before the caret is blanked, skipping the colon:
      // "12:34" with the caret at 3 becomes "1 :34" with the caret at 1.
      if (c == L'\b') {
        if (start != end) {
          for (DWORD i = start; i < end && i < 5; ++i)
            if (i != 2) text[i] = L' ';
        } else {
          if (pos == 0) return 0;
          --pos;
          if (pos == 2) --pos;
          text[static_cast<size_t>(pos)] = L' ';
        }
        SetFieldText(field, text, pos);
        return 0;
      }
      if (c == L':') {
        // The colon key only moves the caret past the fixed colon when it is before it; it never
        // inserts anything.
        if (pos <= 2) SendMessageW(field, EM_SETSEL, 3, 3);
        return 0;
      }
      // Other control characters, such as Tab or the Ctrl shortcuts, go to the edit; any other
      // printable character beeps.
      if (c < L' ') return CallWindowProcW(state->base, field, message, wParam, lParam);
      MessageBeep(MB_OK);  // anything but a digit has no place in the mask
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_DELETE) {
        SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        std::wstring text = FieldText(field);
        // With no selection exactly one position is cleared. With the caret on the colon (start
        // 2), nothing changes, but the text is still set and reported.
        for (DWORD i = start; i < std::max<DWORD>(end, start + 1) && i < 5; ++i)
          if (i != 2) text[i] = L' ';
        SetFieldText(field, text, static_cast<int>(start));
        return 0;
      }
      break;
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
      // Paste, cut and clear are swallowed so no text can get past the mask.
      return 0;
    case WM_NCDESTROY: {
      // base is read before the state is deleted, because it is still needed for the final call.
      WNDPROC base = state->base;
      delete state;
      SetWindowLongPtrW(field, GWLP_USERDATA, 0);
      return CallWindowProcW(base, field, message, wParam, lParam);
    }
    default:
      break;
  }
  // The state is stored before the procedure is swapped in, so it exists for every message that
  // reaches this line.
  return CallWindowProcW(state->base, field, message, wParam, lParam);
}

}  // namespace

std::wstring Wide(const std::string& text) {
  // An empty input returns at once, so the conversion is never asked for zero characters. The
  // first call measures the output and the second one fills it.
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string WindowText(HWND window) {
  const int n = GetWindowTextLengthW(window);
  // One extra character is allocated for the terminator, and the string is then cut to the count
  // GetWindowTextW actually copied.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), n + 1)));
  return Narrow(text);
}

void SetWindowTextUtf8(HWND window, const std::string& text) {
  SetWindowTextW(window, Wide(text).c_str());
}

HFONT FormFont() {
  // Each font is created once and the same handle is shared by every control that uses it. A
  // negative height gives the character height in pixels, and a height of 0 asks for the default
  // size.
  static HFONT font =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  return font;
}

HFONT SystemBoldFont() {
  static HFONT font =
      CreateFontW(-13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"System");
  return font;
}

HFONT FixedFont() {
  static HFONT font =
      CreateFontW(0, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Fixedsys");
  return font;
}

// Measures the text, in UTF-16 on a screen DC, in the system bold font. It returns that font if
// the text fits the given width and the smaller 11-pixel bold font otherwise.
HFONT FittingBoldFont(const std::string& text, int width) {
  static HFONT smaller =
      CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, SystemBoldFont());
  const std::wstring wide = Wide(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx <= width ? SystemBoldFont() : smaller;
}

TRect CenterOver(const TRect& owner, int w, int h, int fallbackLeft, int fallbackTop) {
  // Integer division rounds toward zero, as the rule wants.
  const int left = owner.Left + (owner.Width - w) / 2;
  const int top = owner.Top + (owner.Height - h) / 2;
  return {left >= 0 ? left : fallbackLeft, top >= 0 ? top : fallbackTop, w, h};
}

TRect CenterOnScreen(int w, int h) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // This uses the primary screen's size, e.g. a 1024x768 screen and a 400x300 window give (312,
  // 234).
  return {(sw - w) / 2, (sh - h) / 2, w, h};
}

TRect WindowBounds(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

HWND CreateFormWindow(HWND owner, int clientWidth, int clientHeight, const std::string& caption,
                      DLGPROC proc, void* param) {
  RegisterClasses();
  // An empty dialog template: style, no controls, no menu, the dialog class, no title.  The
  // controls are added in pixels afterwards.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // DLGTEMPLATE must be DWORD-aligned, and the zeroed words after the header give the empty menu,
  // class and title.
  alignas(4) WORD buffer[32] = {};
  auto* tmpl = reinterpret_cast<DLGTEMPLATE*>(buffer);
  tmpl->style = style;
  tmpl->dwExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  // The dialog is created without WS_VISIBLE, so it stays hidden until shown. param reaches the
  // procedure as the WM_INITDIALOG lParam.
  HWND window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), tmpl, owner, proc,
                                           reinterpret_cast<LPARAM>(param));
  if (window == nullptr) return nullptr;
  SetWindowTextUtf8(window, caption);
  RECT r{0, 0, clientWidth, clientHeight};
  // The wanted client size becomes an outer size, computed with the same styles the window has.
  AdjustWindowRectEx(&r, style, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
  const TRect at = CenterOnScreen(r.right - r.left, r.bottom - r.top);
  SetWindowPos(window, nullptr, at.Left, at.Top, at.Width, at.Height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // A caption close box but no minimise, maximise, size or move-to-icon commands.
  HMENU menu = GetSystemMenu(window, FALSE);
  if (menu != nullptr) {
    DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_RESTORE, MF_BYCOMMAND);
  }
  // The form font is set on the dialog itself; controls get their own font through AddControl.
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
  return window;
}

HWND AddControl(HWND parent, const wchar_t* windowClass, const std::string& text, DWORD style,
                int x, int y, int w, int h, int id, HFONT font, DWORD exStyle) {
  // WS_CHILD and WS_CLIPSIBLINGS are always added, the id travels in the menu argument, and a font
  // is set only when one is given. The result is null if creation fails.
  HWND control =
      CreateWindowExW(exStyle, windowClass, Wide(text).c_str(), WS_CHILD | WS_CLIPSIBLINGS | style,
                      x, y, w, h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      GetModuleHandleW(nullptr), nullptr);
  if (control != nullptr && font != nullptr)
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

HWND AddPanel(HWND parent, int x, int y, int w, int h, bool raised) {
  RegisterClasses();
  // The panel is created without WS_VISIBLE, so the caller must show it.
  HWND panel = AddControl(parent, kPanelClass, "", WS_CLIPCHILDREN, x, y, w, h, 0, nullptr,
                          WS_EX_CONTROLPARENT);
  SetWindowLongPtrW(panel, GWLP_USERDATA, raised ? 1 : 0);
  return panel;
}

void AddTooltip(HWND dialog, HWND control, const std::string& text) {
  // There is one tooltip window per dialog, kept as a window property. Texts are held in a ring of
  // 16 strings per thread, so the 17th tooltip added on a thread reuses the first slot.
  static thread_local std::wstring keep[16];
  static thread_local int next = 0;
  HWND tip = reinterpret_cast<HWND>(GetPropW(dialog, L"VantorTooltip"));
  if (tip == nullptr) {
    tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
    SetPropW(dialog, L"VantorTooltip", tip);
  }
  std::wstring& wide = keep[next++ % 16];
  wide = Wide(text);
  TOOLINFOW info{};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  // uId is the control's handle, and the tooltip subclasses the tool to see its mouse messages
  // itself.
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = dialog;
  info.uId = reinterpret_cast<UINT_PTR>(control);
  info.lpszText = wide.data();
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  // A disabled control gets no mouse messages (its parent gets them): its place in the
  // parent is a tool as well, so that its hint shows also while it is disabled.
  TOOLINFOW place{};
  place.cbSize = TTTOOLINFOW_V2_SIZE;
  place.uFlags = TTF_SUBCLASS;
  place.hwnd = GetParent(control);
  place.uId = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  GetWindowRect(control, &place.rect);
  // The rectangle is taken from the control's position at the time of the call and is converted
  // from screen to parent coordinates.
  MapWindowPoints(nullptr, place.hwnd, reinterpret_cast<POINT*>(&place.rect), 2);
  place.lpszText = wide.data();
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&place));
}

void RunModal(HWND window, HWND owner, const std::function<bool()>& done) {
  // The owner is re-enabled only if this function disabled it.
  const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  MSG msg;
  // A window that could not be made (no desktop to draw on) or that went away can never be
  // answered: the loop ends as if it had been cancelled instead of waiting for ever.
  while (!done() && window != nullptr && IsWindow(window)) {
    // A handler run by a message sent from elsewhere may end the dialog without any message
    // being posted: the wait wakes up now and then to look.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The wait ends on new input or after 50 ms, whichever comes first.
      MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      continue;
    }
    if (msg.message == WM_QUIT) {
      // WM_QUIT is posted again for the outer loop, and the modal loop ends.
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
      break;
    }
    // IsDialogMessageW gives the form Tab, Enter and Escape handling.
    if (IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The owner comes back before the window goes, so that it becomes the active one again.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  ShowWindow(window, SW_HIDE);
}

HWND ModalOwner() {
  // The owner is the active window, else the main window if it is visible, else none.
  HWND active = GetActiveWindow();
  if (active != nullptr) return active;
  if (gMainWindow != nullptr && IsWindowVisible(gMainWindow)) return gMainWindow;
  return nullptr;
}

void SetMainWindow(HWND window) {
  gMainWindow = window;
}
HWND MainWindow() {
  return gMainWindow;
}

HWND AddTimeField(HWND parent, int x, int y, int w, int h, int id,
                  std::function<void(const std::string&)> onChange) {
  HWND field = AddControl(parent, L"EDIT", "00:00", WS_VISIBLE | WS_TABSTOP | ES_LEFT, x, y, w, h,
                          id, FixedFont(), WS_EX_CLIENTEDGE);
  // The field starts as "00:00", limited to five characters.
  SendMessageW(field, EM_LIMITTEXT, 5, 0);
  auto* state = new TTimeField;
  state->onChange = std::move(onChange);
  SetWindowLongPtrW(field, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  state->base = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TimeFieldProc)));
  return field;
}

bool TimeFieldValid(HWND field) {
  int hour = 0, minute = 0;
  // The parsed hour and minute are discarded; only success counts.
  return ParseClockTime(WindowText(field), hour, minute);
}

HBRUSH TimeFieldColors(HWND field, HDC dc) {
  // A null return tells the caller to keep the default colours. The red brush is created once and
  // reused.
  if (TimeFieldValid(field)) return nullptr;
  static HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SetBkColor(dc, RGB(255, 0, 0));
  SetTextColor(dc, RGB(0, 0, 0));
  return red;
}

bool Busy() {
  return gBusy;
}

}  // namespace win32

// ---- the front ----

TWin32Front::TWin32Front() {
  win32::Wide("");
}

int TWin32Front::ShowMessage(const TMessageRequest& request) {
  static const wchar_t* const captions[] = {L"Warnung", L"Fehler", L"Information", L"Bestätigen",
                                            L""};
  UINT type = MB_OK;
  // Yes plus No gives MB_YESNO, or MB_YESNOCANCEL when Cancel is also set. OK plus Cancel gives
  // MB_OKCANCEL. Anything else gives MB_OK.
  if ((request.Buttons & mbYes) && (request.Buttons & mbNo))
    type = (request.Buttons & mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if ((request.Buttons & mbOK) && (request.Buttons & mbCancel))
    type = MB_OKCANCEL;
  switch (request.Type) {
    case mtWarning:
      type |= MB_ICONWARNING;
      break;
    case mtError:
      type |= MB_ICONERROR;
      break;
    case mtInformation:
      type |= MB_ICONINFORMATION;
      break;
    case mtConfirmation:
      type |= MB_ICONQUESTION;
      break;
    case mtCustom:
      break;
  }
  HWND owner = win32::ModalOwner();
  // Without an owner, a task-modal box disables all of this thread's top-level windows instead.
  if (owner == nullptr) type |= MB_TASKMODAL;
  type |= MB_SETFOREGROUND;
  const std::wstring caption =
      request.Caption.empty() ? captions[request.Type] : win32::Wide(request.Caption);

  win32::TCentring centring;
  if (request.Owner != nullptr && request.CenterOverOwner) {
    centring.owner = request.Owner->Bounds();
    centring.centre = true;
  }
  // The low four bits of the type hold the button set; only a plain Yes/No box loses its close
  // routes.
  centring.noClose = (type & 0xF) == MB_YESNO;
  // The hook is thread-local. The previous request is saved so a box opened while another is
  // showing restores it afterwards.
  centring.hook = SetWindowsHookExW(WH_CBT, win32::CentreHook, nullptr, GetCurrentThreadId());
  win32::TCentring* outer = win32::gCentring;
  win32::gCentring = &centring;
  const int answer = MessageBoxW(owner, win32::Wide(request.Text).c_str(), caption.c_str(), type);
  // The hook is still set only if no matching window was created.
  if (centring.hook != nullptr) UnhookWindowsHookEx(centring.hook);
  win32::gCentring = outer;
  // Any other answer, including the 0 that means failure, becomes mrNone.
  switch (answer) {
    case IDOK:
      return mrOk;
    case IDYES:
      return mrYes;
    case IDNO:
      return mrNo;
    case IDCANCEL:
      return mrCancel;
    default:
      return mrNone;
  }
}

void TWin32Front::ReportError(const std::string& text) {
  TMessageRequest request;
  request.Text = text;
  request.Type = mtError;
  request.Buttons = mbOK;
  // An error report is not centred over an owner.
  request.CenterOverOwner = false;
  ShowMessage(request);
}

void TWin32Front::ProcessMessages() {
  MSG msg;
  // Drains the queue without waiting. Messages go to their root window's IsDialogMessageW first,
  // so keyboard navigation works in any form.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void TWin32Front::WaitEvents(int timeoutMs) {
  // A negative timeout becomes 0, which only polls before draining the queue.
  MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs),
                              QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  ProcessMessages();
}

void TWin32Front::SetCursor(TCursor cursor) {
  // Busy reports true only after the hourglass was set. The cursor changes at once.
  win32::gBusy = cursor == TCursor::crHourGlass;
  ::SetCursor(
      LoadCursorW(nullptr, win32::gBusy ? MAKEINTRESOURCEW(32514) : MAKEINTRESOURCEW(32512)));
}

std::unique_ptr<TFront> MakeWindowFront() {
  return std::make_unique<TWin32Front>();
}

}  // namespace vantor::ui
