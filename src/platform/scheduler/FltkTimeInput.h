// A masked entry field for a time of day, "hh:mm" (24-hour hours and minutes, the colon
// fixed): digits overwrite the position under the cursor, the cursor skips the colon,
// Backspace and Delete blank a digit.  While the entry is not a valid time the field is red
// with black text.
#pragma once

#include <FL/Fl_Input.H>

namespace vantor::scheduler {

class TFltkTimeInput : public Fl_Input {
 public:
  TFltkTimeInput(int x, int y, int w, int h, const char* label = nullptr);
  int handle(int event) override;

  void SetTime(int hour, int minute);
  // True and the time when the entry is a valid time.
  bool GetTime(int& hour, int& minute) const;
  bool Valid() const;

 private:
  void PutDigit(char digit);
  void Blank(int position);
  void Recolour();
};

}  // namespace vantor::scheduler
