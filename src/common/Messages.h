// Message boxes centred over a window, and the short-text helpers that the whole program
// uses.  A short text holds at most 255 bytes; longer texts are cut there (never inside a
// UTF-8 sequence).
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/Ui.h"

namespace vantor {

inline constexpr size_t kShortTextMax = 255;

// The first 255 bytes of text, cut back to a whole UTF-8 character.
std::string ShortText(std::string_view text);

// Modal message box centred over owner (a coordinate that would be negative keeps the
// dialog's own default); returns the modal result (ui::mrYes, ui::mrNo, ui::mrOk ...).
int CenteredMessageDlg(const ui::TWindowRef* owner, const std::string& message,
                       ui::TMsgDlgType type, ui::TMsgDlgButtons buttons, int helpContext);
// Information message with OK over owner.
void ShowInfo(const ui::TWindowRef* owner, const std::string& message);
// Information message over the application's main window.
void ShowInfoMain(const std::string& message);
// The window that ShowInfoMain places its messages over (the main window registers itself
// while it exists; null: the front places them).
void SetMainWindowRef(const ui::TWindowRef* window);
const ui::TWindowRef* MainWindowRef();

// Fixed-point text with exactly `decimals` decimals and a point, right-aligned in `width`.
std::string RealStr(double value, int width, int decimals);
// Drops characters of code 0-32 at both ends (codes 128 and above are never trimmed).
std::string TrimCtl(std::string_view text);
// Word n (from 1) of text, words being maximal runs of characters outside delimiters.
std::string NthWord(int n, std::string_view text, std::string_view delimiters);
// Appends the directory separator unless the text is empty or already ends in one.
void AppendBackslash(std::string& path);
// The text after the last "/" or "\"; the whole text if there is none.
std::string LastPathPart(std::string_view path);

}  // namespace vantor
