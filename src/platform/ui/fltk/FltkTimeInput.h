// A masked entry field for a time of day, "hh:mm" (24-hour hours and minutes, the colon
// fixed): digits overwrite the position under the cursor, the cursor skips the colon,
// Backspace and Delete blank a digit.  While the entry is not a valid time the field is red
// with black text.  The field draws itself whole in every state (focused or not, under a
// message box, after a click): the five characters never scroll.
#pragma once

#include <FL/Fl_Widget.H>

#include <string>

namespace vantor::ui::fltk {

class TFltkTimeInput : public Fl_Widget {
 public:
  TFltkTimeInput(int x, int y, int w, int h, const char* label = nullptr);
  int handle(int event) override;
  void draw() override;

  void SetTime(int hour, int minute);
  // True and the time when the entry is a valid time.
  bool GetTime(int& hour, int& minute) const;
  bool Valid() const;
  // The entry as typed: five characters, digits or blanks around the colon.
  const char* value() const { return text_.c_str(); }
  void value(const char* text);
  int position() const { return cursor_; }
  void textfont(Fl_Font font) { font_ = font; }
  void textsize(int size) { size_ = size; }

 private:
  void PutDigit(char digit);
  void Blank(int position);
  void Changed();
  int CursorAt(int mouseX) const;
  int TextLeft() const;

  std::string text_ = "  :  ";
  int cursor_ = 0;  // 0 to 5, between characters
  Fl_Font font_ = FL_COURIER;
  int size_ = 13;
};

}  // namespace vantor::ui::fltk
