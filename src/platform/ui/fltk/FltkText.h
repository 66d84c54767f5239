// Texts in the fltk windows: wrapping a message to a width, and a widget that draws lines
// exactly as they are (FLTK's labels read "@" as the start of a symbol).
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Widget.H>

#include <functional>
#include <string>
#include <vector>

namespace vantor::ui::fltk {

// Splits a text into lines no wider than maxWidth as measure tells: carriage returns and line
// feeds end lines, a line breaks at blanks, and a word longer than a line breaks inside
// (never inside a UTF-8 sequence).  Blanks where a line breaks are dropped.
std::vector<std::string> WrapText(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& measure);

// Draws the lines it is given, one below the other, literally.
class TTextLines : public Fl_Widget {
 public:
  TTextLines(int x, int y, int w, int h, const std::vector<std::string>* lines, Fl_Font font,
             int size, int lineHeight);
  void draw() override;

 private:
  const std::vector<std::string>* lines_;
  Fl_Font font_;
  int size_;
  int lineHeight_;
};

}  // namespace vantor::ui::fltk
