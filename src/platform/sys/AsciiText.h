// The program's own small text rules, in one place.
//
// Case (keywords, editions, header names, addresses, member masks): ASCII letters only,
// whatever the locale; bytes of other characters stay as they are.
//
// Trimming: blanks and control characters off the ends of a line or a field.
//
// Lines: text files are split at LF, CR LF or a lone CR; each line keeps the end it had, so
// that a file can be written back changing nothing but the lines that are meant to change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantor::sys {

constexpr char LowerAsciiChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char UpperAsciiChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string LowerAscii(std::string text) {
  for (char& c : text) c = LowerAsciiChar(c);
  return text;
}

inline std::string UpperAscii(std::string text) {
  for (char& c : text) c = UpperAsciiChar(c);
  return text;
}

// Whether text begins with prefix, ASCII letters compared without regard to case.
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (LowerAsciiChar(text[i]) != LowerAsciiChar(prefix[i])) return false;
  return true;
}

// The characters blank, tab, CR and LF.
inline constexpr std::string_view kBlanks = " \t\r\n";

// text without the characters of `chars` at its end.
constexpr std::string_view TrimRight(std::string_view text, std::string_view chars = kBlanks) {
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// text without the characters of `chars` at either end.
constexpr std::string_view Trim(std::string_view text, std::string_view chars = kBlanks) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  return TrimRight(text, chars);
}

// text without the characters of codes 0 to 32 (controls and the blank) at either end; codes
// 128 and above are never trimmed.
constexpr std::string_view TrimControls(std::string_view text) {
  auto control = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && control(text.front())) text.remove_prefix(1);
  while (!text.empty() && control(text.back())) text.remove_suffix(1);
  return text;
}

// One line of a text and the end that closed it ("" for a last line without one).  Both view
// into the text that was split.
struct TTextLine {
  std::string_view Text;
  std::string_view End;
};

// The lines of text.  A line ends at any one of the characters `ends` (LF and CR by default);
// a CR followed by an LF is one end when both end lines.  With `ends` "\n" a CR is part of its
// line.  Nothing is dropped: the lines' texts and ends put together give the text back.
inline std::vector<TTextLine> SplitLines(std::string_view text, std::string_view ends = "\r\n") {
  std::vector<TTextLine> lines;
  const bool crLfIsOne = ends.find('\n') != std::string_view::npos;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(ends, pos);
    if (end == std::string_view::npos) end = text.size();
    const size_t start = pos;
    pos = end;
    if (pos < text.size()) {
      pos +=
          crLfIsOne && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    }
    lines.push_back({text.substr(start, end - start), text.substr(end, pos - end)});
  }
  return lines;
}

}  // namespace vantor::sys
