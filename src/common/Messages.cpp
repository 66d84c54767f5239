#include "common/Messages.h"

#include <cmath>
#include <cstdio>

#include "platform/sys/AsciiText.h"
#include "platform/sys/Paths.h"

namespace vantor {

std::string ShortText(std::string_view text) {
  if (text.size() <= kShortTextMax) return std::string(text);
  size_t cut = kShortTextMax;
  // Step back over continuation bytes so that no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

int CenteredMessageDlg(const ui::TWindowRef* owner, const std::string& message,
                       ui::TMsgDlgType type, ui::TMsgDlgButtons buttons, int /*helpContext*/) {
  ui::TMessageRequest request;
  request.Owner = owner;
  request.Text = ShortText(message);
  request.Type = type;
  request.Buttons = buttons;
  request.CenterOverOwner = true;
  return ui::Front().ShowMessage(request);
}

void ShowInfo(const ui::TWindowRef* owner, const std::string& message) {
  CenteredMessageDlg(owner, message, ui::mtInformation, ui::mbOK, 0);
}

namespace {
const ui::TWindowRef* gMainWindowRef = nullptr;
}

void SetMainWindowRef(const ui::TWindowRef* window) {
  gMainWindowRef = window;
}
const ui::TWindowRef* MainWindowRef() {
  return gMainWindowRef;
}

void ShowInfoMain(const std::string& message) {
  ShowInfo(gMainWindowRef, message);
}

std::string RealStr(double value, int width, int decimals) {
  // snprintf's %f uses the C locale's point unless a program changed LC_NUMERIC; this program
  // never does, so the separator is always a point.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
  return ShortText(buffer);
}

std::string TrimCtl(std::string_view text) {
  return std::string(sys::TrimControls(text.substr(0, std::min(text.size(), kShortTextMax))));
}

std::string NthWord(int n, std::string_view text, std::string_view delimiters) {
  text = text.substr(0, std::min(text.size(), kShortTextMax));
  if (n <= 0) return {};
  int count = 0;
  size_t i = 0;
  auto isDelim = [&](char c) { return delimiters.find(c) != std::string_view::npos; };
  while (i < text.size()) {
    while (i < text.size() && isDelim(text[i])) ++i;
    if (i >= text.size()) break;
    size_t start = i;
    while (i < text.size() && !isDelim(text[i])) ++i;
    if (++count == n) return std::string(text.substr(start, i - start));
  }
  return {};
}

void AppendBackslash(std::string& path) {
  if (!path.empty() && !sys::IsDirectorySeparator(path.back())) path += sys::DirectorySeparator();
}

std::string LastPathPart(std::string_view path) {
  const size_t pos = path.find_last_of("/\\");
  if (pos == std::string_view::npos) return std::string(path);
  return std::string(path.substr(pos + 1));
}

}  // namespace vantor
