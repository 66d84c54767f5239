// The user-interface layer: message boxes, the application object (timers, pending events,
// terminate, main window, cursor) and the choice of front (fltk windows, console, script).
// Program logic talks only to this layer, never to a toolkit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor::ui {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYes = 1u << 0;
inline constexpr TMsgDlgButtons mbNo = 1u << 1;
inline constexpr TMsgDlgButtons mbOK = 1u << 2;
inline constexpr TMsgDlgButtons mbCancel = 1u << 3;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

enum class TCursor { crDefault, crHourGlass };

struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TRect&) const = default;
};

// A window that message boxes can be placed over.
class TWindowRef {
 public:
  virtual ~TWindowRef() = default;
  virtual std::string WindowName() const = 0;  // e.g. "fOnline" (the transcript's owner)
  virtual TRect Bounds() const = 0;            // position and size, also while hidden
};

struct TMessageRequest {
  const TWindowRef* Owner = nullptr;  // null: placed by the front
  std::string Text;                   // already cut by the caller where required
  TMsgDlgType Type = mtInformation;
  TMsgDlgButtons Buttons = mbOK;
  std::string Caption;  // empty: the front's default caption for the type
  bool CenterOverOwner = true;
};

// The program's windows and dialogs as the fronts render them (platform/ui/Views.h,
// platform/ui/PropertiesDialog.h).
class IOnlineView;
struct TOnlineViewEvents;
class IAutoUpdateView;
class IAutoUpdateDialog;
struct TWorkItemProperties;

// A rendering back end: the message boxes, the views of the program's windows and the event
// loop.  Each front lives in its own folder (script/, console/, fltk/, win32/); only the
// choice of the front (Front() below, or the program's window front) names one.
class TFront {
 public:
  virtual ~TFront() = default;
  // Shows a modal message box and returns its modal result.
  virtual int ShowMessage(const TMessageRequest& request) = 0;
  // The view of the progress window; events are what its controls do.
  virtual std::unique_ptr<IOnlineView> MakeOnlineView(const TOnlineViewEvents& events) = 0;
  // The view of the automatic-update dialog; null for a front that has none (the dialog then
  // shows nothing and its answer stays "cancelled").
  virtual std::unique_ptr<IAutoUpdateView> MakeAutoUpdateView(IAutoUpdateDialog& dialog) = 0;
  // Shows the work item's property dialog modal to parent.  True when the user confirmed it
  // (props then hold the new values, at least one day and a valid time); false when cancelled.
  virtual bool ShowWorkItemProperties(const TWindowRef* parent, TWorkItemProperties& props) = 0;
  // The application's general error report of an error that left an event handler.
  virtual void ReportError(const std::string& text) = 0;
  // Lets the front handle pending events (repaints, clicks) without blocking.
  virtual void ProcessMessages() = 0;
  // Waits up to timeoutMs for events (or not at all when 0); returns when something happened
  // or the time is up.  Used by the application's loop between timers.
  virtual void WaitEvents(int timeoutMs) = 0;
  // Whether a person can answer: false for the script front and a console without a terminal.
  // When the program waits with no job armed, a front that nobody can answer closes the main
  // window as the user would.
  virtual bool Interactive() const = 0;
  virtual void SetCursor(TCursor cursor) = 0;
  // The program waits with no job armed and a person can answer: a front that has its own
  // way to end such a wait (the console asks for the Enter key) ends it and returns true;
  // otherwise the loop goes on waiting for events.
  virtual bool EndIdleWait() { return false; }
};

// Selects the front by VANTOR_UI (gui, console, script) or, without it, the window front when
// the program offers one and a display can be opened, and the console otherwise.  Called once
// at start; later calls return the same.
TFront& Front();
// Replaces the front (tests).
void SetFront(std::unique_ptr<TFront> front);
// The window front of the program: made on the first Front() call (null when no display can
// be opened).  Programs without windows offer none and use the console.
using TWindowFrontFactory = std::unique_ptr<TFront> (*)();
void SetWindowFrontFactory(TWindowFrontFactory factory);

// Convenience used by the engine for its task-modal requests (disk and segment prompts).
int MessageBox(const std::string& text, const std::string& caption, TMsgDlgButtons buttons);

// A one-shot or repeating timer of the application loop.
class TTimer {
 public:
  TTimer() = default;
  explicit TTimer(int intervalMs, std::function<void()> onTimer = {})
      : Interval(intervalMs), OnTimer(std::move(onTimer)) {}
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  ~TTimer();
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  int Interval = 1000;
  std::function<void()> OnTimer;

 private:
  friend class TApplication;
  bool enabled_ = false;
  long long dueMs_ = 0;
};

// A main window as the application loop sees it.
class TMainWindow {
 public:
  virtual ~TMainWindow() = default;
  // Closes the window through its close handling; the loop ends afterwards.
  virtual void Close() = 0;
  virtual bool Closed() const = 0;
};

// The application object: runs timers and the front's events until the main window closes
// or Terminate is called.  An exception that leaves a timer handler goes to the general
// error report and the loop goes on.
class TApplication {
 public:
  static TApplication& Instance();
  void SetMainWindow(TMainWindow* window) { mainWindow_ = window; }
  TMainWindow* MainWindow() const { return mainWindow_; }
  void Run();
  void ProcessMessages() { Front().ProcessMessages(); }
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  void SetCursor(TCursor cursor) { Front().SetCursor(cursor); }
  void ShowException(const std::exception& e);
  // Milliseconds of a monotonic clock.
  static long long NowMs();

 private:
  friend class TTimer;
  void Arm(TTimer* timer);
  void Disarm(TTimer* timer);
  std::vector<TTimer*> timers_;
  TMainWindow* mainWindow_ = nullptr;
  bool terminated_ = false;
};

inline TApplication& Application() {
  return TApplication::Instance();
}

// One line of the script front's transcript: {"ev":...,...}.  Keys keep the order of adding.
class TJsonLine {
 public:
  explicit TJsonLine(const std::string& ev) { Add("ev", ev); }
  TJsonLine& Add(const std::string& key, const std::string& value);
  TJsonLine& Add(const std::string& key, const char* value) { return Add(key, std::string(value)); }
  TJsonLine& Add(const std::string& key, long long value);
  TJsonLine& Add(const std::string& key, int value) {
    return Add(key, static_cast<long long>(value));
  }
  TJsonLine& Add(const std::string& key, bool value);
  TJsonLine& Add(const std::string& key, const std::vector<std::string>& values);
  std::string Text() const { return body_ + "}"; }
  static std::string Quote(const std::string& text);

 private:
  std::string body_ = "{";
  bool first_ = true;
  void Key(const std::string& key);
};

}  // namespace vantor::ui
