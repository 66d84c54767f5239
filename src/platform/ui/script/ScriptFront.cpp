#include "platform/ui/script/ScriptFront.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/sys/AsciiText.h"
#include "platform/sys/Files.h"

namespace vantor::ui {

TScriptFront::TScriptFront(const std::string& scriptPath, const std::string& logPath)
    : logPath_(logPath) {
  if (scriptPath.empty()) return;
  std::ifstream in(scriptPath);
  std::string line;
  while (std::getline(in, line)) {
    line = std::string(sys::Trim(line));
    if (!line.empty()) answers_.push_back(line);
  }
}

std::optional<std::string> TScriptFront::NextAnswer() {
  if (answers_.empty()) return std::nullopt;
  std::string a = answers_.front();
  answers_.pop_front();
  return a;
}

void TScriptFront::Log(const TJsonLine& line) {
  if (logPath_.empty()) return;
  // One append per event, so a started child process cannot interleave halves.  A transcript
  // that cannot be written loses the line; the run goes on.
  sys::AppendToFile(logPath_, line.Text() + "\n");
}

int TScriptFront::ShowMessage(const TMessageRequest& request) {
  const std::string owner = request.Owner ? request.Owner->WindowName() : "";
  const bool question = request.Buttons & (mbYes | mbNo | mbCancel);
  if (!question) {
    Log(TJsonLine("info").Add("owner", owner).Add("text", request.Text));
    return mrOk;
  }
  // Yes/No and OK/Cancel questions take one line: yes (Yes or OK) or no (No or Cancel).
  // Without a line the default button answers (Yes, or OK).
  bool yes = true;
  if (auto answer = NextAnswer()) yes = (*answer == "yes");
  Log(TJsonLine("confirm")
          .Add("owner", owner)
          .Add("text", request.Text)
          .Add("answer", yes ? "yes" : "no"));
  if (request.Buttons & mbYes) return yes ? mrYes : ((request.Buttons & mbNo) ? mrNo : mrCancel);
  return yes ? mrOk : mrCancel;
}

void TScriptFront::ReportError(const std::string& text) {
  Log(TJsonLine("error").Add("text", text));
}

void TScriptFront::WaitEvents(int timeoutMs) {
  if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
}

}  // namespace vantor::ui
