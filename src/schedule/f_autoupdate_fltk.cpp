// The automatic-update dialog as an fltk window, laid out as the original form: the
// information group with its memo, the scheduler group (weekday list, property button, time
// field, task buttons) and the bottom panel with "&Starten" and "&Abbrechen".
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/scheduler/FltkTimeInput.h"
#include "platform/scheduler/PropertiesDialog.h"
#include "platform/ui/FltkFront.h"
#include "schedule/f_autoupdate.h"

namespace vantor {

namespace {

constexpr Fl_Font kFormFont = FL_HELVETICA_BOLD;  // the form's bold system font
constexpr int kFormFontSize = 12;
constexpr Fl_Font kFixedFont = FL_COURIER_BOLD;  // the list's and the time field's font
constexpr int kFixedFontSize = 13;

// A frame with its caption on the top edge, as a group box draws it.
class TGroupBox : public Fl_Group {
 public:
  TGroupBox(int x, int y, int w, int h, const char* caption) : Fl_Group(x, y, w, h) {
    copy_label(caption);
    labelfont(kFormFont);
    labelsize(kFormFontSize);
    align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
    box(FL_NO_BOX);
  }

 protected:
  void draw() override {
    fl_color(parent() ? parent()->color() : FL_BACKGROUND_COLOR);
    fl_rectf(x(), y(), w(), h());
    fl_font(labelfont(), labelsize());
    const int half = fl_height() / 2;
    fl_draw_box(FL_ENGRAVED_FRAME, x(), y() + half, w(), h() - half, color());
    int tw = 0, th = 0;
    fl_measure(label(), tw, th, 0);
    fl_color(parent() ? parent()->color() : FL_BACKGROUND_COLOR);
    fl_rectf(x() + 6, y(), tw + 4, fl_height());
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    fl_draw(label(), x() + 8, y() + fl_height() - fl_descent());
    draw_children();
  }
};

// The memo: shows its lines, takes no focus and no input (its group box is disabled).
class TMemo : public Fl_Text_Display {
 public:
  TMemo(int x, int y, int w, int h) : Fl_Text_Display(x, y, w, h) {
    buffer(&buffer_);
    box(FL_DOWN_BOX);
    color(FL_BACKGROUND2_COLOR);
    // The regular face: the form's bitmap font is narrower than the bold face here, and the
    // memo's lines were written to fit its width (beside the scroll bar the proxy lines need).
    textfont(FL_HELVETICA);
    textsize(kFormFontSize);
    // Long lines wrap at the memo's edge, as the form's memo wraps its words.
    wrap_mode(WRAP_AT_BOUNDS, 0);
    clear_visible_focus();
  }
  ~TMemo() override { buffer(nullptr); }
  int handle(int event) override {
    // Only the scroll bars react (when the proxy lines make the text longer than the memo).
    if (event == FL_FOCUS || event == FL_KEYBOARD) return 0;
    if (event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) {
      if (mVScrollBar->visible() && Fl::event_inside(mVScrollBar))
        return mVScrollBar->handle(event);
      return 0;
    }
    return Fl_Text_Display::handle(event);
  }
  void SetLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) text += '\n';
      text += lines[i];
    }
    if (text != last_) {
      buffer_.text(text.c_str());
      last_ = text;
    }
  }

 private:
  Fl_Text_Buffer buffer_;
  std::string last_;
};

// A label whose "&" marks its accelerator (drawn underlined, as on a button).
class TLabel : public Fl_Box {
 public:
  TLabel(int x, int y, int w, int h, const char* text) : Fl_Box(x, y, w, h, text) {
    set_flag(SHORTCUT_LABEL);
  }
};

// The picture of the property button: a small calendar sheet.
const char* const kCalendarXpm[] = {
    "16 16 5 1",        "  c None",         ". c #000000",      "r c #C00000",
    "w c #FFFFFF",      "g c #808080",      "                ", " .............. ",
    " .rrrrrrrrrrrr. ", " .rrrrrrrrrrrr. ", " .............. ", " .wwwwwwwwwwww. ",
    " .w.w.w.w.w.ww. ", " .wwwwwwwwwwww. ", " .w.w.w.w.w.ww. ", " .wwwwwwwwwwww. ",
    " .w.w.w.w.w.ww. ", " .wwwwwwwwwwww. ", " .w.w.wwwwwwww. ", " .wwwwwwwwwwww. ",
    " .............. ", "  gggggggggggggg",
};

// The dialog's window: the labels' accelerators (Alt+W, Alt+U) focus their fields.
class TDialogWindow : public Fl_Double_Window {
 public:
  using Fl_Double_Window::Fl_Double_Window;
  Fl_Widget* DayField = nullptr;
  Fl_Widget* TimeField = nullptr;
  int handle(int event) override {
    if (event == FL_SHORTCUT && Fl::event_state(FL_ALT)) {
      const int key = Fl::event_key();
      Fl_Widget* target = key == 'w' ? DayField : key == 'u' ? TimeField : nullptr;
      if (target && target->active_r()) {
        target->take_focus();
        return 1;
      }
    }
    return Fl_Double_Window::handle(event);
  }
};

class TFltkAutoUpdateView : public IAutoUpdateView {
 public:
  explicit TFltkAutoUpdateView(TFAutoUpdate& dialog) : dialog_(dialog), picture_(kCalendarXpm) {
    Fl_Tooltip::enable(1);
    Fl_Group::current(nullptr);
    window_ = new TDialogWindow(TFAutoUpdate::kClientWidth, TFAutoUpdate::kClientHeight,
                                TFAutoUpdate::kCaption);
    window_->set_modal();
    window_->labelfont(kFormFont);
    window_->begin();

    auto* info = new TGroupBox(7, 4, 466, 173, "Allgemeine Informationen zum Update");
    memo_ = new TMemo(7 + 8, 4 + 16, 449, 149);
    info->end();

    auto* planner = new TGroupBox(7, 182, 466, 109, "Taskplaner");
    const int gx = 7, gy = 182;
    Label(gx + 8, gy + 19, "Aufnahme in den Windows-Taskplaner für wöchentlich Ausführung");
    Label(gx + 16, gy + 45, "&Wochentag");
    day_ = new Fl_Choice(gx + 106, gy + 42, 175, 23);
    day_->textfont(kFixedFont);
    day_->textsize(kFixedFontSize);
    for (const auto& item : TFAutoUpdate::cBoxTagItems()) day_->add(item.c_str());
    day_->callback(
        [](Fl_Widget* w, void* self) {
          static_cast<TFltkAutoUpdateView*>(self)->dialog_.SelectDay(
              static_cast<Fl_Choice*>(w)->value());
        },
        this);

    show_ = new Fl_Button(gx + 290, gy + 42, 23, 22);
    show_->image(&picture_);
    disabledPicture_.reset(static_cast<Fl_Pixmap*>(picture_.copy()));
    disabledPicture_->inactive();
    show_->deimage(disabledPicture_.get());
    show_->tooltip("Startet den Windows - Taskmanager ");
    show_->callback(
        [](Fl_Widget*, void* self) {
          static_cast<TFltkAutoUpdateView*>(self)->dialog_.sbZeigenClick();
        },
        this);

    Label(gx + 16, gy + 68, "&Uhrzeit");
    time_ = new scheduler::TFltkTimeInput(gx + 107, gy + 68, 54, 25);
    time_->textfont(kFixedFont);
    time_->textsize(kFixedFontSize);
    time_->callback(
        [](Fl_Widget* w, void* self) {
          static_cast<TFltkAutoUpdateView*>(self)->dialog_.SetTimeText(
              static_cast<Fl_Input*>(w)->value());
        },
        this);

    taskStart_ = Button(gx + 326, gy + 40, 116, 25, TFAutoUpdate::kCaptionNew);
    taskStart_->tooltip("Ändert einen bestehenden Task oder nimmt ihn neu auf");
    taskStart_->callback(
        [](Fl_Widget*, void* self) {
          auto* view = static_cast<TFltkAutoUpdateView*>(self);
          if (!view->time_->Valid()) {
            // The masked field is not left while its entry is invalid.
            fl_beep();
            view->time_->take_focus();
            return;
          }
          view->dialog_.btnTaskStartClick();
        },
        this);
    taskDelete_ = Button(gx + 326, gy + 72, 116, 25, "Task &Löschen");
    taskDelete_->tooltip("Löscht einen existierenden Task");
    taskDelete_->callback(
        [](Fl_Widget*, void* self) {
          static_cast<TFltkAutoUpdateView*>(self)->dialog_.btnTaskDeleteClick();
        },
        this);
    planner->end();

    auto* panel = new Fl_Group(0, 304, 482, 41);
    panel->box(FL_UP_BOX);
    start_ = Button(256, 304 + 8, 107, 25, "&Starten");
    start_->tooltip("Startet das automatische Update");
    start_->shortcut(FL_Enter);
    start_->callback(
        [](Fl_Widget*, void* self) {
          auto* view = static_cast<TFltkAutoUpdateView*>(self);
          view->dialog_.btnStartClick();
          view->window_->hide();
        },
        this);
    auto* cancel = Button(368, 304 + 8, 107, 25, "&Abbrechen");
    cancel->callback(
        [](Fl_Widget*, void* self) { static_cast<TFltkAutoUpdateView*>(self)->window_->hide(); },
        this);
    panel->end();

    window_->end();
    window_->callback([](Fl_Widget* w, void*) { w->hide(); });  // the close box cancels
    window_->DayField = day_;
    window_->TimeField = time_;
    Render();
  }

  ~TFltkAutoUpdateView() override { delete window_; }

  void Render() override {
    memo_->SetLines(dialog_.Memo1);
    day_->value(dialog_.cBoxTagIndex);
    if (dialog_.edZeit != time_->value()) {
      int h = 0, m = 0;
      if (scheduler::ParseClockTime(dialog_.edZeit, h, m))
        time_->SetTime(h, m);
      else
        time_->value(dialog_.edZeit.c_str());
    }
    caption_ = dialog_.btnTaskStartCaption;
    taskStart_->label(caption_.c_str());
    SetActive(taskDelete_, dialog_.btnTaskDeleteEnabled);
    SetActive(show_, dialog_.sbZeigenEnabled);
    window_->redraw();
  }

  void ShowModal() override {
    const ui::TRect screen = ui::TFltkFront::Screen();
    window_->position(screen.Left + (screen.Width - window_->w()) / 2,
                      screen.Top + (screen.Height - window_->h()) / 2);
    window_->show();
    start_->take_focus();
    while (window_->shown()) Fl::wait();
  }

  ui::TRect Bounds() const override {
    return {window_->x(), window_->y(), window_->w(), window_->h()};
  }

  Fl_Window* Window() { return window_; }

 private:
  static void SetActive(Fl_Widget* w, bool active) {
    if (active)
      w->activate();
    else
      w->deactivate();
  }

  // A label at x, y; a text too wide for the group box gets a smaller font instead of running
  // over the frame.
  Fl_Box* Label(int x, int y, const char* text) {
    const int room = 7 + 466 - 4 - x;
    int size = kFormFontSize;
    int tw = 0, th = 0;
    for (;; --size) {
      fl_font(kFormFont, size);
      tw = th = 0;
      fl_measure(text, tw, th);
      if (tw <= room || size <= 9) break;
    }
    auto* box = new TLabel(x, y, std::min(tw + 4, room), fl_height(), text);
    box->labelfont(kFormFont);
    box->labelsize(size);
    box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    return box;
  }

  Fl_Button* Button(int x, int y, int w, int h, const char* text) {
    auto* b = new Fl_Button(x, y, w, h, text);
    b->labelfont(kFormFont);
    b->labelsize(kFormFontSize);
    return b;
  }

  TFAutoUpdate& dialog_;
  Fl_Pixmap picture_;
  std::unique_ptr<Fl_Pixmap> disabledPicture_;
  TDialogWindow* window_ = nullptr;
  TMemo* memo_ = nullptr;
  Fl_Choice* day_ = nullptr;
  Fl_Button* show_ = nullptr;
  scheduler::TFltkTimeInput* time_ = nullptr;
  Fl_Button* taskStart_ = nullptr;
  Fl_Button* taskDelete_ = nullptr;
  Fl_Button* start_ = nullptr;
  std::string caption_;
};

}  // namespace

std::unique_ptr<IAutoUpdateView> CreateFltkAutoUpdateView(TFAutoUpdate& dialog) {
  return std::make_unique<TFltkAutoUpdateView>(dialog);
}

}  // namespace vantor
