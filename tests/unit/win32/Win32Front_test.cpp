// The native Windows windows, driven as a user would from a helper thread: message boxes
// placed over their owner, the Yes/No box that cannot be closed or escaped, the progress
// window's controls read back, the properties dialog's masked time field and OK button.
// VANTOR_WIN32_PAUSE_MS keeps each window open that long before it is answered (for looking
// at it, e.g. with a screenshot of the X display Wine draws on).
#include "platform/ui/win32/Win32Front.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/Views.h"
#include "platform/ui/win32/Win32Ids.h"

namespace vantor {
namespace {

using namespace ui::win32;

void Pause() {
  const char* ms = std::getenv("VANTOR_WIN32_PAUSE_MS");
  if (ms != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
}

// Waits up to 10 s for a visible top-level window of this process with the caption.
HWND FindTopLevel(const std::string& caption) {
  const std::wstring wanted = Wide(caption);
  for (int i = 0; i < 1000; ++i) {
    HWND found = FindWindowW(nullptr, wanted.c_str());
    if (found != nullptr && IsWindowVisible(found)) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

void Click(HWND dialog, int id) {
  SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

class TOwner : public ui::TWindowRef {
 public:
  explicit TOwner(ui::TRect bounds) : bounds_(bounds) {}
  std::string WindowName() const override { return "test"; }
  ui::TRect Bounds() const override { return bounds_; }

 private:
  ui::TRect bounds_;
};

TEST(Win32Front, CenteredCoordinatesFollowTheRule) {
  struct Case {
    ui::TRect owner;
    int w, h;
    ui::TRect expected;
  } cases[] = {
      {{100, 50, 400, 300}, 200, 100, {200, 150, 200, 100}},
      // Rounded toward zero: (401 - 200) / 2 = 100.
      {{0, 0, 401, 301}, 200, 100, {100, 100, 200, 100}},
      // Negative: the dialog's own coordinate stays, each on its own.
      {{-300, 10, 100, 400}, 200, 100, {7, 160, 200, 100}},
      {{10, -300, 400, 100}, 200, 100, {110, 9, 200, 100}},
  };
  for (const Case& c : cases) {
    const ui::TRect at = CenterOver(c.owner, c.w, c.h, 7, 9);
    EXPECT_EQ(at.Left, c.expected.Left);
    EXPECT_EQ(at.Top, c.expected.Top);
  }
}

TEST(Win32Front, InformationBoxIsCentredOverItsOwnerWithTheWideText) {
  ui::TWin32Front front;
  const TOwner owner({120, 90, 500, 400});
  std::atomic<bool> ok{false};
  ui::TRect box;
  std::string text;
  std::thread user([&] {
    HWND found = FindTopLevel("Information");
    ASSERT_NE(found, nullptr);
    box = WindowBounds(found);
    text = WindowText(GetDlgItem(found, 0xFFFF));
    Pause();
    Click(found, IDOK);
    ok = true;
  });
  ui::TMessageRequest request;
  request.Owner = &owner;
  request.Text = "Ωmega: Prüfung ╔═╗";
  const int result = front.ShowMessage(request);
  user.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(result, ui::mrOk);
  EXPECT_EQ(text, "Ωmega: Prüfung ╔═╗");
  EXPECT_EQ(box.Left, 120 + (500 - box.Width) / 2);
  EXPECT_EQ(box.Top, 90 + (400 - box.Height) / 2)
      << box.Left << "," << box.Top << " " << box.Width << "x" << box.Height;
}

TEST(Win32Front, OwnerOffScreenKeepsTheBoxOwnPlace) {
  ui::TWin32Front front;
  const TOwner owner({-2000, -2000, 100, 100});
  ui::TRect box;
  std::thread user([&] {
    HWND found = FindTopLevel("Information");
    ASSERT_NE(found, nullptr);
    box = WindowBounds(found);
    Click(found, IDOK);
  });
  ui::TMessageRequest request;
  request.Owner = &owner;
  request.Text = "x";
  front.ShowMessage(request);
  user.join();
  EXPECT_GE(box.Left, 0);
  EXPECT_GE(box.Top, 0);
}

// The application's report of an error that left a job: an error box with OK, captioned
// "Fehler", with the error's text, owned by no window.
TEST(Win32Front, ErrorReportIsAnErrorBox) {
  ui::TWin32Front front;
  std::string text;
  bool hasOk = false, hasCancel = true;
  std::thread user([&] {
    HWND found = FindTopLevel("Fehler");
    ASSERT_NE(found, nullptr);
    text = WindowText(GetDlgItem(found, 0xFFFF));
    hasOk = GetDlgItem(found, IDOK) != nullptr;
    hasCancel = GetDlgItem(found, IDCANCEL) != nullptr;
    Pause();
    Click(found, IDOK);
  });
  front.ReportError("Support.exe nicht gefunden");
  user.join();
  EXPECT_EQ(text, "Support.exe nicht gefunden");
  EXPECT_TRUE(hasOk);
  EXPECT_FALSE(hasCancel);
}

TEST(Win32Front, YesNoBoxHasNoWorkingCloseBoxAndIgnoresEscape) {
  ui::TWin32Front front;
  bool closeGreyed = false, aliveAfterEscape = false;
  std::thread user([&] {
    HWND found = FindTopLevel("Bestätigen");
    ASSERT_NE(found, nullptr);
    HMENU menu = GetSystemMenu(found, FALSE);
    closeGreyed = menu == nullptr || (GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) ||
                  GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) == static_cast<UINT>(-1);
    Pause();
    HWND focus = GetDlgItem(found, IDYES);
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0);
    PostMessageW(found, WM_CLOSE, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    aliveAfterEscape = IsWindow(found) && IsWindowVisible(found);
    Click(found, IDNO);
  });
  ui::TMessageRequest request;
  request.Text = "Sind Sie sicher den Task im Taskplaner zu löschen ?";
  request.Type = ui::mtConfirmation;
  request.Buttons = ui::mbYes | ui::mbNo;
  const int result = front.ShowMessage(request);
  user.join();
  EXPECT_TRUE(closeGreyed);
  EXPECT_TRUE(aliveAfterEscape);
  EXPECT_EQ(result, ui::mrNo);
}

TEST(Win32Front, ProgressWindowShowsWhatItIsTold) {
  ui::TWin32Front front;
  int ende = 0, closes = 0;
  auto view = front.MakeOnlineView({[&] { ++ende; }, [&] { ++closes; }});
  view->ShowDownloadControls(6);
  view->SetVisible(true);
  view->SetStep(3, "Verbindung herstellen...");
  view->SetStatus("Lade...       25.00 %");
  view->SetMeterBlocks({{1, 1, 35, 14}, {38, 1, 35, 14}});
  front.ProcessMessages();
  HWND window = FindTopLevel("Internet Download ...");
  ASSERT_NE(window, nullptr);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 397);
  EXPECT_EQ(client.bottom, 162);
  // Centred on the screen.
  const ui::TRect at = WindowBounds(window);
  EXPECT_LE(std::abs(at.Left - (GetSystemMetrics(SM_CXSCREEN) - at.Width) / 2), 1);
  EXPECT_LE(std::abs(at.Top - (GetSystemMetrics(SM_CYSCREEN) - at.Height) / 2), 1);
  // No minimise or maximise box.
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));

  HWND bar = GetDlgItem(window, win32ids::kProgressBar);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 3);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 6);
  EXPECT_EQ(WindowText(GetDlgItem(window, win32ids::kLblInfo)), "Verbindung herstellen...");
  HWND status = GetDlgItem(window, win32ids::kStatusBar);
  EXPECT_EQ(SendMessageW(status, SB_GETPARTS, 0, 0), 2);
  wchar_t panel[64] = {};
  SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(panel));
  EXPECT_EQ(Narrow(panel), "Info");
  SendMessageW(status, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(panel));
  EXPECT_EQ(Narrow(panel), "Lade...       25.00 %");
  RECT statusRect;
  GetWindowRect(status, &statusRect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&statusRect), 2);
  EXPECT_EQ(statusRect.top, 143);
  EXPECT_EQ(statusRect.bottom - statusRect.top, 19);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, win32ids::kBtnEnde)));
  Pause();

  // After a wrong call: the help panel and "&Beenden", which reports its click.
  view->ShowHelpPanel();
  view->StartAnimation();
  for (int i = 0; i < 5; ++i) front.WaitEvents(20);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, win32ids::kHelpPanel)));
  Pause();
  // "&Beenden" has the focus: Enter presses it, Escape does nothing.
  EXPECT_EQ(GetFocus(), GetDlgItem(window, win32ids::kBtnEnde));
  for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 0);
    PostMessageW(GetFocus(), WM_KEYUP, key, 0);
    front.ProcessMessages();
  }
  EXPECT_EQ(ende, 1);
  Click(window, win32ids::kBtnEnde);
  EXPECT_EQ(ende, 2);
  // The close box goes through the window's close handling.
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  front.ProcessMessages();
  EXPECT_EQ(closes, 1);
  view->Closed();
  EXPECT_FALSE(IsWindowVisible(window));
}

TEST(Win32Front, PropertiesDialogTakesDaysAndAMaskedTime) {
  ui::TWin32Front front;
  ui::TWorkItemProperties props;
  props.Name = "Vantor Update";
  props.Days = 0x04;  // Tuesday
  props.Hour = 8;
  props.Minute = 30;
  bool okOffWhileInvalid = false, okOffWithoutDays = false;
  std::string typed;
  std::thread user([&] {
    HWND found = FindTopLevel("Eigenschaften - Vantor Update");
    ASSERT_NE(found, nullptr);
    HWND time = GetDlgItem(found, win32ids::kPropsTime);
    HWND ok = GetDlgItem(found, IDOK);
    // Clear the first hour digit: invalid, OK off (and the field red).
    SendMessageW(time, EM_SETSEL, 1, 1);
    SendMessageW(time, WM_CHAR, L'\b', 0);
    okOffWhileInvalid = !IsWindowEnabled(ok);
    Pause();
    // Type 1, 7, 4, 5 from the start: the colon is skipped.
    SendMessageW(time, EM_SETSEL, 0, 0);
    for (wchar_t c : {L'1', L'7', L'x', L'4', L'5'}) SendMessageW(time, WM_CHAR, c, 0);
    typed = WindowText(time);
    // Tuesday off: no day, OK off; then Monday and Thursday on.
    Click(found, win32ids::kPropsDay + 2);
    okOffWithoutDays = !IsWindowEnabled(ok);
    Click(found, win32ids::kPropsDay + 1);
    Click(found, win32ids::kPropsDay + 4);
    Click(found, IDOK);
  });
  const bool confirmed = front.ShowWorkItemProperties(nullptr, props);
  user.join();
  EXPECT_TRUE(okOffWhileInvalid);
  EXPECT_TRUE(okOffWithoutDays);
  EXPECT_EQ(typed, "17:45");
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(props.Days, 0x02 | 0x10);
  EXPECT_EQ(props.Hour, 17);
  EXPECT_EQ(props.Minute, 45);
}

// A modal window that could not be made, or that goes away while shown, can never be
// answered: the loop ends instead of waiting for ever.
TEST(Win32Front, ModalLoopEndsWithoutItsWindow) {
  ui::TWin32Front front;
  RunModal(nullptr, nullptr, [] { return false; });
  HWND window = CreateFormWindow(nullptr, 100, 50, "gone", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SetTimer(window, 1, 50, [](HWND w, UINT, UINT_PTR, DWORD) { DestroyWindow(w); });
  RunModal(window, nullptr, [] { return false; });
  EXPECT_FALSE(IsWindow(window));
}

TEST(Win32Front, PropertiesDialogCancelsOnEscapeAndKeepsTheValues) {
  ui::TWin32Front front;
  ui::TWorkItemProperties props;
  props.Name = "x";
  props.Days = 0x01;
  props.Hour = 6;
  props.Minute = 0;
  std::thread user([&] {
    HWND found = FindTopLevel("Eigenschaften - x");
    ASSERT_NE(found, nullptr);
    Click(found, win32ids::kPropsDay + 3);
    HWND focus = GetDlgItem(found, IDOK);
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  const bool confirmed = front.ShowWorkItemProperties(nullptr, props);
  user.join();
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(props.Days, 0x01);
  EXPECT_EQ(props.Hour, 6);
}

}  // namespace
}  // namespace vantor
