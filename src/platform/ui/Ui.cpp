/*
 * Chooses and holds the single front, runs the application loop that fires armed timers between
 * the front's event waits, and builds the script transcript's JSON lines. Front() creates the
 * front lazily on its first call, from VANTOR_UI or from the registered window factory.
 * SetWindowFrontFactory therefore only takes effect if it is called before that first call.
 * TTimer::SetEnabled adds timers to and removes them from the application's list, which Run scans
 * for the earliest due time on every pass.
 */
#include "platform/ui/Ui.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/ui/console/ConsoleFront.h"
#include "platform/ui/script/ScriptFront.h"

namespace vantor::ui {

namespace {

// A function-local static, so the slot exists on first use whatever order other files' statics
// start in.
std::unique_ptr<TFront>& FrontSlot() {
  static std::unique_ptr<TFront> front;
  return front;
}

TWindowFrontFactory gWindowFrontFactory = nullptr;

std::unique_ptr<TFront> ChooseFront() {
  const char* wanted = std::getenv("VANTOR_UI");
  const std::string kind = wanted ? wanted : "";
  if (kind == "script") {
    const char* script = std::getenv("VANTOR_UI_SCRIPT");
    const char* log = std::getenv("VANTOR_UI_LOG");
    // Missing script or log variables become empty paths.
    return std::make_unique<TScriptFront>(script ? script : "", log ? log : "");
  }
  if (kind == "console") return std::make_unique<TConsoleFront>();
  // "gui" or nothing: a window when a display can be opened, else the console.
  if (gWindowFrontFactory)
    if (auto windows = gWindowFrontFactory()) return windows;
  return std::make_unique<TConsoleFront>();
}

}  // namespace

TFront& Front() {
  auto& slot = FrontSlot();
  if (!slot) slot = ChooseFront();
  return *slot;
}

void SetFront(std::unique_ptr<TFront> front) {
  FrontSlot() = std::move(front);
}

void SetWindowFrontFactory(TWindowFrontFactory factory) {
  gWindowFrontFactory = factory;
}

int MessageBox(const std::string& text, const std::string& caption, TMsgDlgButtons buttons) {
  TMessageRequest request;
  request.Text = text;
  request.Caption = caption;
  request.Buttons = buttons;
  // Any Yes or Cancel button makes the box a confirmation; mbOK alone gives information.
  request.Type = (buttons & (mbYes | mbCancel)) ? mtConfirmation : mtInformation;
  request.CenterOverOwner = false;
  return Front().ShowMessage(request);
}

// ---- timers and the loop ----

TTimer::~TTimer() {
  // Removes the pointer, so Run never reaches a destroyed timer.
  if (enabled_) Application().Disarm(this);
}

void TTimer::SetEnabled(bool enabled) {
  // Enabling an already enabled timer returns here, so its due time is not pushed back.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled)
    Application().Arm(this);
  else
    Application().Disarm(this);
}

TApplication& TApplication::Instance() {
  static TApplication app;
  return app;
}

long long TApplication::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TApplication::Arm(TTimer* timer) {
  // A negative Interval counts as zero, making the timer due at once. The find keeps each timer in
  // the list only once.
  timer->dueMs_ = NowMs() + std::max(0, timer->Interval);
  if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end()) timers_.push_back(timer);
}

void TApplication::Disarm(TTimer* timer) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

void TApplication::ShowException(const std::exception& e) {
  Front().ReportError(e.what());
}

void TApplication::Run() {
  TFront& front = Front();
  while (!terminated_ && mainWindow_ != nullptr && !mainWindow_->Closed()) {
    // The earliest due timer, if any.
    TTimer* next = nullptr;
    // The strict comparison keeps the earliest-listed timer among equal due times.
    for (TTimer* t : timers_)
      if (next == nullptr || t->dueMs_ < next->dueMs_) next = t;
    if (next == nullptr) {
      // Nothing armed: the program waits for the user.  Nobody can answer a script or a
      // console without terminal, so the window is closed as the user would close it.
      if (!front.Interactive()) {
        mainWindow_->Close();
        break;
      }
      if (front.EndIdleWait()) {
        mainWindow_->Close();
        break;
      }
      front.WaitEvents(200);
      continue;
    }
    // Waits are capped at 200 ms, so a closed main window or Terminate is noticed within that
    // time.
    const long long wait = next->dueMs_ - NowMs();
    if (wait > 0) {
      front.WaitEvents(static_cast<int>(std::min<long long>(wait, 200)));
      continue;
    }
    // A timer fires; it stays armed (repeating) unless its handler disables it.
    next->dueMs_ = NowMs() + std::max(0, next->Interval);
    try {
      if (next->OnTimer) next->OnTimer();
    } catch (const std::exception& e) {
      ShowException(e);
    }
  }
}

// ---- transcript lines ----

std::string TJsonLine::Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void TJsonLine::Key(const std::string& key) {
  // Every key after the first gets a leading comma. Example: TJsonLine("x").Add("n", 3) gives
  // {"ev":"x","n":3} once Text adds the closing brace.
  if (!first_) body_ += ",";
  first_ = false;
  body_ += Quote(key) + ":";
}

TJsonLine& TJsonLine::Add(const std::string& key, const std::string& value) {
  Key(key);
  body_ += Quote(value);
  return *this;
}

TJsonLine& TJsonLine::Add(const std::string& key, long long value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

TJsonLine& TJsonLine::Add(const std::string& key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

TJsonLine& TJsonLine::Add(const std::string& key, const std::vector<std::string>& values) {
  Key(key);
  body_ += "[";
  // Example: {"a","b"} gives ["a","b"], and an empty vector gives [].
  for (size_t i = 0; i < values.size(); ++i) body_ += (i ? "," : "") + Quote(values[i]);
  body_ += "]";
  return *this;
}

}  // namespace vantor::ui
