#include "platform/ui/fltk/FltkText.h"

#include <FL/fl_draw.H>

namespace vantor::ui::fltk {

namespace {

// Length of the UTF-8 sequence that begins with c (1 for a stray byte).
size_t SequenceLength(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

// The longest prefix of word (at least one character) that fits maxWidth.
size_t FittingPrefix(const std::string& word, int maxWidth,
                     const std::function<int(const std::string&)>& measure) {
  size_t fit = 0, pos = 0;
  while (pos < word.size()) {
    const size_t next =
        std::min(word.size(), pos + SequenceLength(static_cast<unsigned char>(word[pos])));
    if (fit > 0 && measure(word.substr(0, next)) > maxWidth) break;
    fit = next;
    pos = next;
  }
  return fit;
}

void WrapParagraph(const std::string& para, int maxWidth,
                   const std::function<int(const std::string&)>& measure,
                   std::vector<std::string>& out) {
  std::string line;
  bool lineStarted = false;  // a paragraph's leading blanks belong to its first line
  size_t pos = 0;
  while (pos < para.size()) {
    const size_t wordStart = para.find_first_not_of(' ', pos);
    const std::string blanks =
        para.substr(pos, (wordStart == std::string::npos ? para.size() : wordStart) - pos);
    if (wordStart == std::string::npos) {
      // Trailing blanks: kept only where they fit.
      if (measure(line + blanks) <= maxWidth) line += blanks;
      break;
    }
    const size_t wordEnd = std::min(para.find(' ', wordStart), para.size());
    std::string word = para.substr(wordStart, wordEnd - wordStart);
    pos = wordEnd;
    const std::string candidate = line + blanks + word;
    if ((!lineStarted || !line.empty()) && measure(candidate) <= maxWidth) {
      line = candidate;
      lineStarted = true;
      continue;
    }
    if (!line.empty()) out.push_back(line);
    line.clear();
    lineStarted = true;
    while (measure(word) > maxWidth) {
      const size_t cut = FittingPrefix(word, maxWidth, measure);
      if (cut >= word.size()) break;
      out.push_back(word.substr(0, cut));
      word.erase(0, cut);
    }
    line = word;
  }
  out.push_back(line);
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& measure) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find_first_of("\r\n", start);
    WrapParagraph(text.substr(start, end == std::string::npos ? std::string::npos : end - start),
                  maxWidth, measure, out);
    if (end == std::string::npos) break;
    // A carriage return and line feed pair ends one line.
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

TTextLines::TTextLines(int x, int y, int w, int h, const std::vector<std::string>* lines,
                       Fl_Font font, int size, int lineHeight)
    : Fl_Widget(x, y, w, h), lines_(lines), font_(font), size_(size), lineHeight_(lineHeight) {
  box(FL_NO_BOX);
}

void TTextLines::draw() {
  fl_push_clip(x(), y(), w(), h());
  fl_font(font_, size_);
  fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
  int baseline = y() + lineHeight_ - fl_descent() - (lineHeight_ - fl_height()) / 2;
  for (const std::string& line : *lines_) {
    // fl_draw(text, n, x, y) draws the characters as they are: no symbols, no accelerators.
    fl_draw(line.c_str(), static_cast<int>(line.size()), x(), baseline);
    baseline += lineHeight_;
  }
  fl_pop_clip();
}

}  // namespace vantor::ui::fltk
