/*
 * Implements the console front's message boxes, error reports and waits. Text goes to stderr
 * through Say. Answers come from standard input through Ask, but only when standard input was a
 * terminal at construction.
 */
#include "platform/ui/console/ConsoleFront.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "platform/sys/AsciiText.h"
#include "platform/sys/Console.h"

namespace vantor::ui {

TConsoleFront::TConsoleFront() : interactive_(sys::InputIsTerminal()) {}

void TConsoleFront::Say(const std::string& line) {
  std::string text = line;
  // Carriage returns become line breaks, so multi-line texts print as separate lines.
  for (char& c : text)
    if (c == '\r') c = '\n';
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

std::optional<std::string> TConsoleFront::Ask(const std::string& prompt) {
  if (!interactive_) return std::nullopt;
  std::fprintf(stderr, "%s ", prompt.c_str());
  std::fflush(stderr);
  std::string answer;
  // End of input counts like having no terminal: the caller takes its default.
  if (!std::getline(std::cin, answer)) return std::nullopt;
  return std::string(sys::Trim(answer, " \t\r"));
}

int TConsoleFront::ShowMessage(const TMessageRequest& request) {
  Say(request.Caption.empty() ? request.Text : request.Caption + ": " + request.Text);
  const bool yesNo = request.Buttons & mbYes;
  const bool okCancel = !yesNo && (request.Buttons & mbCancel);
  // Boxes without Yes or Cancel return OK without asking.
  if (!yesNo && !okCancel) return mrOk;
  // The default button (Yes, OK) answers when nobody can.
  const auto answer = Ask(yesNo ? "[j]a/[n]ein?" : "[o]k/[a]bbrechen?");
  bool yes = true;
  if (answer && !answer->empty()) {
    const char c = sys::LowerAsciiChar((*answer)[0]);
    // Example: a yes/no box answered "Nein" gives 'n', hence mrNo; an empty answer keeps the
    // default Yes.
    yes = yesNo ? (c == 'j' || c == 'y') : (c == 'o');
  }
  if (yesNo) return yes ? mrYes : mrNo;
  return yes ? mrOk : mrCancel;
}

void TConsoleFront::ReportError(const std::string& text) {
  Say("Fehler: " + text);
}

void TConsoleFront::WaitEvents(int timeoutMs) {
  // No events arrive on the console, so the whole timeout is slept.
  if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
}

}  // namespace vantor::ui
