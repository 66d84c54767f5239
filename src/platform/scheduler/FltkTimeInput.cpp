/*
 * Keeps an Fl_Input as a fixed five-character "hh:mm" mask. handle intercepts keys and paste, and
 * PutDigit and Blank overwrite one position at a time while stepping over the colon at index 2.
 * After every edit, Recolour repaints the field from Valid, which parses the text through
 * ParseClockTime.
 */
#include "platform/scheduler/FltkTimeInput.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include <cstring>
#include <string>

#include "platform/scheduler/PropertiesDialog.h"

namespace vantor::scheduler {

TFltkTimeInput::TFltkTimeInput(int x, int y, int w, int h, const char* label)
    : Fl_Input(x, y, w, h, label) {
  maximum_size(5);
  value("  :  ");
  // FL_WHEN_CHANGED asks for the callback on every change of the text, not only when editing ends.
  when(FL_WHEN_CHANGED);
  Recolour();
}

void TFltkTimeInput::SetTime(int hour, int minute) {
  value(FormatClockTime(hour, minute).c_str());
  position(0);
  Recolour();
}

bool TFltkTimeInput::GetTime(int& hour, int& minute) const {
  const char* v = value();
  return v && ParseClockTime(v, hour, minute);
}

bool TFltkTimeInput::Valid() const {
  int h = 0, m = 0;
  return GetTime(h, m);
}

void TFltkTimeInput::Recolour() {
  color(Valid() ? FL_BACKGROUND2_COLOR : FL_RED);
  textcolor(FL_BLACK);
  redraw();
}

void TFltkTimeInput::PutDigit(char digit) {
  int pos = position();
  if (pos == 2) pos = 3;
  if (pos >= 5) {
    fl_beep();
    return;
  }
  const char text[2] = {digit, 0};
  replace(pos, pos + 1, text);
  // The cursor steps over the colon: typing "1" at 0 leaves it at 1, then "2" at 1 jumps it to 3.
  position(pos + 1 == 2 ? 3 : pos + 1);
}

void TFltkTimeInput::Blank(int pos) {
  if (pos < 0 || pos >= 5 || pos == 2) return;
  replace(pos, pos + 1, " ");
  position(pos);
}

int TFltkTimeInput::handle(int event) {
  switch (event) {
    case FL_KEYBOARD: {
      const int key = Fl::event_key();
      const char* text = Fl::event_text();
      // Ctrl+V, C and A reach Fl_Input, and a paste then arrives as FL_PASTE below; every other
      // Ctrl, Alt or Meta combination returns 0 so it can go elsewhere.
      if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) {
        if ((Fl::event_state() & FL_CTRL) && (key == 'v' || key == 'c' || key == 'a'))
          return Fl_Input::handle(event);
        return 0;
      }
      if (text && std::strlen(text) == 1 && text[0] >= '0' && text[0] <= '9') {
        position(position());  // typing over a selection starts at its cursor
        PutDigit(text[0]);
        Recolour();
        return 1;
      }
      if (key == FL_BackSpace) {
        int pos = position() - 1;
        // Backspace just after the colon (cursor 3) blanks the second hour digit at 1; at cursor 0
        // the index is -1 and Blank does nothing.
        if (pos == 2) pos = 1;
        Blank(pos);
        Recolour();
        return 1;
      }
      if (key == FL_Delete) {
        int pos = position();
        if (pos == 2) pos = 3;
        Blank(pos);
        Recolour();
        return 1;
      }
      if (key == FL_Left || key == FL_Right || key == FL_Home || key == FL_End || key == FL_Tab ||
          key == FL_Enter || key == FL_KP_Enter || key == FL_Escape || key == FL_Up ||
          key == FL_Down)
        return Fl_Input::handle(event);
      if (text && *text) {
        fl_beep();
        return 1;  // anything else is not part of the mask
      }
      return Fl_Input::handle(event);
    }
    // Pasted digits go through PutDigit one by one, so "9:30" pasted at 0 into a blank field gives
    // "93:0 ": the colon is skipped, not matched.
    case FL_PASTE: {
      // Pasted text fills the digit positions from the cursor on; other characters are skipped.
      for (const char* p = Fl::event_text(); p && *p; ++p)
        if (*p >= '0' && *p <= '9' && position() < 5) PutDigit(*p);
      Recolour();
      return 1;
    }
    default:
      return Fl_Input::handle(event);
  }
}

}  // namespace vantor::scheduler
