/*
 * A masked hh:mm time entry that is drawn and edited by hand, with no text widget underneath.
 * text_ always holds five characters with the colon at index 2. cursor_ is a gap index from 0 to 5
 * that keyboard, mouse and paste handling move around the colon. Edits go through PutDigit and
 * Blank (or the paste loop), and those end in Changed, which redraws and fires the callback.
 * Validity is decided only by parsing text_ with ParseClockTime, both for the red background and
 * for GetTime.
 */
#include "platform/ui/fltk/FltkTimeInput.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <cstring>

#include "platform/ui/PropertiesDialog.h"

namespace vantor::ui::fltk {

TFltkTimeInput::TFltkTimeInput(int x, int y, int w, int h, const char* label)
    : Fl_Widget(x, y, w, h, label) {
  box(FL_DOWN_BOX);
  // Changed fires the callback only while this flag is set, so each digit edit reaches the owner
  // at once.
  when(FL_WHEN_CHANGED);
}

void TFltkTimeInput::SetTime(int hour, int minute) {
  text_ = FormatClockTime(hour, minute);
  cursor_ = 0;
  redraw();
}

void TFltkTimeInput::value(const char* text) {
  std::string t = text ? text : "";
  // Pads or cuts to five characters and forces the colon, so indexes 0 to 4 stay in range; e.g.
  // "7:3" becomes "7 :  ", and the 3 is lost where the colon goes.
  t.resize(5, ' ');
  t[2] = ':';
  for (size_t i : {0u, 1u, 3u, 4u})
    if (t[i] < '0' || t[i] > '9') t[i] = ' ';
  text_ = t;
  cursor_ = 0;
  redraw();
}

bool TFltkTimeInput::GetTime(int& hour, int& minute) const {
  return ParseClockTime(text_, hour, minute);
}

bool TFltkTimeInput::Valid() const {
  int h = 0, m = 0;
  return GetTime(h, m);
}

void TFltkTimeInput::Changed() {
  redraw();
  if (when() & FL_WHEN_CHANGED) do_callback();
}

void TFltkTimeInput::PutDigit(char digit) {
  int pos = cursor_;
  // A cursor before the colon writes the first minute digit; at 5 no place is left and the field
  // only beeps.
  if (pos == 2) pos = 3;
  if (pos >= 5) {
    fl_beep();
    return;
  }
  text_[static_cast<size_t>(pos)] = digit;
  // After index 1 the cursor jumps past the colon, so typing 0930 from 0 fills indexes 0, 1, 3 and
  // 4 and ends at 5.
  cursor_ = pos + 1 == 2 ? 3 : pos + 1;
  Changed();
}

void TFltkTimeInput::Blank(int pos) {
  // The colon and positions outside the field are ignored; e.g. Backspace at cursor 0 asks for -1.
  if (pos < 0 || pos >= 5 || pos == 2) return;
  text_[static_cast<size_t>(pos)] = ' ';
  cursor_ = pos;
  Changed();
}

int TFltkTimeInput::TextLeft() const {
  return x() + Fl::box_dx(box()) + 3;
}

int TFltkTimeInput::CursorAt(int mouseX) const {
  fl_font(font_, size_);
  const int cw = static_cast<int>(fl_width("0"));
  // Treats every character as wide as "0" and rounds to the nearest gap: with cw = 8, a click 13
  // pixels right of the text start gives (13 + 4) / 8 = 2.
  int pos = (mouseX - TextLeft() + cw / 2) / (cw > 0 ? cw : 1);
  if (pos < 0) pos = 0;
  if (pos > 5) pos = 5;
  return pos;
}

void TFltkTimeInput::draw() {
  // Red with black text while the entry is no valid time, white otherwise.
  const Fl_Color background = Valid() ? FL_BACKGROUND2_COLOR : FL_RED;
  draw_box(box(), x(), y(), w(), h(), active_r() ? background : fl_inactive(background));
  const int dx = Fl::box_dx(box()), dy = Fl::box_dy(box());
  fl_push_clip(x() + dx, y() + dy, w() - Fl::box_dw(box()), h() - Fl::box_dh(box()));
  fl_font(font_, size_);
  const int baseline = y() + (h() + fl_height()) / 2 - fl_descent();
  fl_color(active_r() ? FL_BLACK : fl_inactive(FL_BLACK));
  fl_draw(text_.c_str(), 5, TextLeft(), baseline);
  if (Fl::focus() == this && active_r()) {
    const int cw = static_cast<int>(fl_width("0"));
    const int cx = TextLeft() + cursor_ * cw;
    fl_color(FL_BLACK);
    fl_yxline(cx, baseline - fl_height() + fl_descent() + 1, baseline + fl_descent() - 1);
    fl_yxline(cx - 1, baseline - fl_height() + fl_descent() + 1, baseline + fl_descent() - 1);
  }
  fl_pop_clip();
  draw_label();
}

int TFltkTimeInput::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      redraw();
      return 1;
    case FL_ENTER:
    case FL_LEAVE:
      return 1;
    case FL_PUSH:
      if (!active_r()) return 0;
      if (Fl::focus() != this) take_focus();
      cursor_ = CursorAt(Fl::event_x());
      redraw();
      return 1;
    case FL_DRAG:
    case FL_RELEASE:
      return 1;
    case FL_KEYBOARD: {
      const int key = Fl::event_key();
      const char* text = Fl::event_text();
      const int state = Fl::event_state();
      if (state & (FL_CTRL | FL_META)) {
        if (key == 'c') {
          // Copies all five characters, blanks included, to the clipboard (1); Ctrl+V asks for the
          // clipboard, which comes back as FL_PASTE.
          Fl::copy(text_.c_str(), 5, 1);
          return 1;
        }
        if (key == 'v') {
          Fl::paste(*this, 1);
          return 1;
        }
        return 0;
      }
      if (state & FL_ALT) return 0;  // accelerators of the dialog
      if (text && std::strlen(text) == 1 && text[0] >= '0' && text[0] <= '9') {
        PutDigit(text[0]);
        return 1;
      }
      switch (key) {
        case FL_BackSpace: {
          int pos = cursor_ - 1;
          // Backspace from cursor 3 blanks index 1, skipping the colon.
          if (pos == 2) pos = 1;
          Blank(pos);
          return 1;
        }
        case FL_Delete: {
          int pos = cursor_;
          if (pos == 2) pos = 3;
          Blank(pos);
          return 1;
        }
        case FL_Left:
          // Left from 3 and Right from 1 jump over the colon, so the arrows cross it in one step.
          cursor_ = cursor_ == 3 ? 1 : (cursor_ > 0 ? cursor_ - 1 : 0);
          redraw();
          return 1;
        case FL_Right:
          cursor_ = cursor_ == 1 ? 3 : (cursor_ < 5 ? cursor_ + 1 : 5);
          redraw();
          return 1;
        case FL_Home:
          cursor_ = 0;
          redraw();
          return 1;
        case FL_End:
          cursor_ = 5;
          redraw();
          return 1;
        default:
          break;
      }
      // Up and Down do nothing in the field (they do not move the focus either); Tab, Enter
      // and Escape belong to the dialog.
      if (key == FL_Up || key == FL_Down) return 1;
      if (key == FL_Tab || key == FL_Enter || key == FL_KP_Enter || key == FL_Escape) return 0;
      if (text && *text) {
        fl_beep();
        return 1;  // anything else is not part of the mask
      }
      return 0;
    }
    case FL_PASTE: {
      // Pasted text fills the digit positions from the cursor on; other characters are skipped.
      bool changed = false;
      for (const char* p = Fl::event_text(); p && *p; ++p) {
        if (*p < '0' || *p > '9') continue;
        // Same colon skip as PutDigit, but digits past index 4 are dropped without a beep; e.g.
        // "12:45" pasted at 0 fills the field, and the colon in it is skipped.
        int pos = cursor_ == 2 ? 3 : cursor_;
        if (pos >= 5) break;
        text_[static_cast<size_t>(pos)] = *p;
        cursor_ = pos + 1 == 2 ? 3 : pos + 1;
        changed = true;
      }
      // One callback per paste, not one per digit.
      if (changed) Changed();
      return 1;
    }
    default:
      return Fl_Widget::handle(event);
  }
}

}  // namespace vantor::ui::fltk
