// The automatic-update dialog as a native window, driven from a helper thread: its controls
// at opening, a weekday chosen and a time typed into the masked field, the work item created
// (with the message box centred on the dialog), an invalid time refused, Escape ignored and
// "&Starten" closing it.  The dialog makes its view through the native front; the scheduler
// is the test kit's fake (the dialog's own logic has its tests; this one is about the window).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// The scheduler's names come before windows.h, which has macros of the same names.
#include "schedule/f_autoupdate.h"
#include "schedule/u_task.h"
#include "support/FakeScheduler.h"
#include "update/u_globalonline.h"
// clang-format off
#include "platform/ui/win32/Win32Front.h"
#include "platform/ui/win32/Win32Ids.h"
// clang-format on

namespace vantor {

namespace {

using namespace ui::win32;

void Pause() {
  const char* ms = std::getenv("VANTOR_WIN32_PAUSE_MS");
  if (ms != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
}

HWND FindTopLevel(const std::string& caption) {
  const std::wstring wanted = Wide(caption);
  for (int i = 0; i < 1000; ++i) {
    HWND found = FindWindowW(nullptr, wanted.c_str());
    if (found != nullptr && IsWindowVisible(found)) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

// A control anywhere inside the window (the memo sits in the disabled information group).
HWND Descendant(HWND window, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (GetDlgCtrlID(child) != s->id) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void Click(HWND dialog, int id) {
  SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

std::tm SundayAfternoon() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_wday = 0;
  t.tm_hour = 14;
  t.tm_min = 7;
  return t;
}

// The weekly work item the dialog stored: weekday number (1 = Sunday), hour and minute.
struct TStoredItem {
  int day = 0, hour = 0, minute = 0;
};
TStoredItem Stored(const testkit::TFakeSchedulerState& state) {
  if (state.Stored.size() != 1 || state.Stored[0].Triggers.size() != 1) return {};
  const scheduler::TASK_TRIGGER& t = state.Stored[0].Triggers[0];
  int day = 0;
  for (int d = 0; d < 7; ++d)
    if (t.Type.Weekly.rgfDaysOfTheWeek == (1u << d)) day = d + 1;
  return {day, t.wStartHour, t.wStartMinute};
}

TEST(Win32AutoUpdateView, ControlsTaskAndStartAsAUserSeesThem) {
  ui::SetFront(std::make_unique<ui::TWin32Front>());
  Konfig = TKonfig();
  SetLogonNameSource([] { return std::optional<std::string>("anna"); });
  testkit::TFakeSchedulerInstall fake;
  struct {
    int clientW = 0, clientH = 0;
    std::string memo, day, time, caption, captionAfter, dayAfter, timeAfter, info;
    bool deleteOn = true, showOn = true, deleteOnAfter = false, infoCentred = false;
    int createsWithInvalidTime = -1;
    COLORREF memoBack = 0;
    std::string disabledHint;
    bool aliveAfterEscape = false;
  } seen;
  TFAutoUpdate dialog(nullptr, nullptr, SundayAfternoon);
  std::thread user([&] {
    HWND found = FindTopLevel("Automatisches Internet-Update");
    ASSERT_NE(found, nullptr);
    RECT client;
    GetClientRect(found, &client);
    seen.clientW = client.right;
    seen.clientH = client.bottom;
    seen.memo = WindowText(Descendant(found, win32ids::kMemo));
    HWND day = GetDlgItem(found, win32ids::kDay);
    HWND time = GetDlgItem(found, win32ids::kTime);
    seen.day = WindowText(day);
    seen.time = WindowText(time);
    seen.caption = WindowText(GetDlgItem(found, win32ids::kTaskStart));
    seen.deleteOn = IsWindowEnabled(GetDlgItem(found, win32ids::kTaskDelete));
    seen.showOn = IsWindowEnabled(GetDlgItem(found, win32ids::kShow));
    // The read-only memo is drawn on the white of an entry field.
    HWND memo = Descendant(found, win32ids::kMemo);
    HDC dc = GetDC(memo);
    SendMessageW(GetParent(memo), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(memo));
    seen.memoBack = GetBkColor(dc);
    ReleaseDC(memo, dc);
    // The hint of the disabled picture button: a point over it in the dialog finds it.
    TTHITTESTINFOW hit{};
    hit.hwnd = found;
    RECT show;
    GetWindowRect(GetDlgItem(found, win32ids::kShow), &show);
    hit.pt = {(show.left + show.right) / 2, (show.top + show.bottom) / 2};
    ScreenToClient(found, &hit.pt);
    hit.ti.cbSize = TTTOOLINFOW_V2_SIZE;
    HWND tips = reinterpret_cast<HWND>(GetPropW(found, L"VantorTooltip"));
    if (tips != nullptr && SendMessageW(tips, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit))) {
      wchar_t hint[80] = {};
      TOOLINFOW tool{};
      tool.cbSize = TTTOOLINFOW_V2_SIZE;
      tool.hwnd = hit.ti.hwnd;
      tool.uId = hit.ti.uId;
      tool.lpszText = hint;
      SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
      seen.disabledHint = Narrow(hint);
    }
    Pause();
    // Tuesday, 06:30 typed over the field; then create.
    SendMessageW(day, CB_SETCURSEL, 2, 0);
    SendMessageW(found, WM_COMMAND, MAKEWPARAM(win32ids::kDay, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(day));
    SendMessageW(time, EM_SETSEL, 0, 0);
    for (wchar_t c : {L'0', L'6', L'3', L'0'}) SendMessageW(time, WM_CHAR, c, 0);
    PostMessageW(GetDlgItem(found, win32ids::kTaskStart), BM_CLICK, 0, 0);
    HWND info = FindTopLevel("Information");
    ASSERT_NE(info, nullptr);
    seen.info = WindowText(GetDlgItem(info, 0xFFFF));
    const ui::TRect box = WindowBounds(info), owner = WindowBounds(found);
    seen.infoCentred = box.Left == owner.Left + (owner.Width - box.Width) / 2 &&
                       box.Top == owner.Top + (owner.Height - box.Height) / 2;
    Click(info, IDOK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    seen.captionAfter = WindowText(GetDlgItem(found, win32ids::kTaskStart));
    seen.dayAfter = WindowText(day);
    seen.timeAfter = WindowText(time);
    seen.deleteOnAfter = IsWindowEnabled(GetDlgItem(found, win32ids::kTaskDelete));
    // A half-typed time is refused: nothing is created.
    SendMessageW(time, EM_SETSEL, 4, 4);
    SendMessageW(time, WM_CHAR, L'\b', 0);
    Pause();
    Click(found, win32ids::kTaskStart);
    seen.createsWithInvalidTime = fake.State().NewWorkItemCalls;
    // Escape does nothing; "&Starten" closes.
    PostMessageW(GetDlgItem(found, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    seen.aliveAfterEscape = IsWindowVisible(found);
    Click(found, IDOK);
  });
  dialog.ShowModal();
  user.join();
  EXPECT_EQ(seen.clientW, 482);
  EXPECT_EQ(seen.clientH, 345);
  EXPECT_EQ(seen.memo.substr(0, 20), "Hiermit erfolgt die ");
  EXPECT_NE(seen.memo.find("\r\nanschließend automatisch installiert.\r\n"), std::string::npos);
  EXPECT_EQ(seen.day, "Sonntag");
  EXPECT_EQ(seen.time, "14:07");
  EXPECT_EQ(seen.caption, "Neuer &Task ");
  EXPECT_FALSE(seen.deleteOn);
  EXPECT_FALSE(seen.showOn);
  EXPECT_EQ(seen.memoBack, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(seen.disabledHint, "Startet den Windows - Taskmanager ");
  EXPECT_EQ(seen.info,
            "Task wurde in Windows - Taskplaner gestellt!\rUpdate startet Dienstag um 06:30");
  EXPECT_TRUE(seen.infoCentred);
  const TStoredItem item = Stored(fake.State());
  EXPECT_EQ(item.day, 3);
  EXPECT_EQ(item.hour, 6);
  EXPECT_EQ(item.minute, 30);
  EXPECT_EQ(seen.captionAfter, "&Task ändern");
  EXPECT_EQ(seen.dayAfter, "Dienstag");
  EXPECT_EQ(seen.timeAfter, "06:30");
  EXPECT_TRUE(seen.deleteOnAfter);
  EXPECT_EQ(seen.createsWithInvalidTime, 1);
  EXPECT_TRUE(seen.aliveAfterEscape);
  EXPECT_FALSE(dialog.Cancelled);
  SetLogonNameSource({});
  ui::SetFront(nullptr);
}

}  // namespace
}  // namespace vantor
