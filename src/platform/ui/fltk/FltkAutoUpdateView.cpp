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
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/Views.h"
#include "platform/ui/fltk/FltkFront.h"
#include "platform/ui/fltk/FltkText.h"
#include "platform/ui/fltk/FltkTimeInput.h"

namespace vantor::ui {

namespace {

constexpr Fl_Font kFormFont = FL_HELVETICA_BOLD;  // the form's bold system font
constexpr int kFormFontSize = 12;
constexpr Fl_Font kFixedFont = FL_COURIER_BOLD;  // the list's and the time field's font
constexpr int kFixedFontSize = 13;

// The memo: shows its lines with the form's line height of 13 pixels, so that the fixed text
// and the four proxy lines (eleven lines) fit its 149 pixels; lines wrap at its width.  It
// takes no focus and no input (its group box is disabled); a scroll bar appears only when the
// wrapped text is longer than the memo.
class TMemo : public Fl_Group {
 public:
  static constexpr int kLineHeight = 13;

  TMemo(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    box(FL_DOWN_BOX);
    color(FL_BACKGROUND2_COLOR);
    scroll_ = new Fl_Scrollbar(x + w - Fl::box_dx(box()) - 16, y + Fl::box_dy(box()), 16,
                               h - Fl::box_dh(box()));
    scroll_->type(FL_VERTICAL);
    scroll_->callback([](Fl_Widget*, void* self) { static_cast<TMemo*>(self)->redraw(); }, this);
    scroll_->hide();
    end();
    clear_visible_focus();
  }
  int handle(int event) override {
    // Only the scroll bar reacts.
    if (scroll_->visible() &&
        (event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE || event == FL_MOUSEWHEEL))
      return scroll_->handle(event);
    return 0;
  }
  void SetLines(const std::vector<std::string>& lines) {
    if (lines == lines_) return;
    lines_ = lines;
    Layout();
    redraw();
  }
  void draw() override {
    draw_box(box(), x(), y(), w(), h(), color());
    const int left = x() + Fl::box_dx(box()) + 2, top = y() + Fl::box_dy(box());
    const int bottom = y() + h() - Fl::box_dy(box());
    fl_push_clip(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), TextWidth() + 4,
                 h() - Fl::box_dh(box()));
    fl_font(FL_HELVETICA, kFormFontSize);
    fl_color(FL_FOREGROUND_COLOR);
    const int first = scroll_->visible() ? static_cast<int>(scroll_->value()) : 0;
    int baseline = top + kLineHeight - fl_descent() - (kLineHeight - fl_height()) / 2;
    for (size_t i = static_cast<size_t>(std::max(0, first)); i < wrapped_.size(); ++i) {
      if (baseline - fl_height() > bottom) break;
      fl_draw(wrapped_[i].c_str(), static_cast<int>(wrapped_[i].size()), left, baseline);
      baseline += kLineHeight;
    }
    fl_pop_clip();
    if (scroll_->visible()) draw_child(*scroll_);
  }

 private:
  int TextWidth() const {
    return w() - Fl::box_dw(box()) - 4 - (scroll_->visible() ? scroll_->w() : 0);
  }
  int VisibleLines() const { return (h() - Fl::box_dh(box()) - 2) / kLineHeight; }
  void Wrap() {
    wrapped_.clear();
    fl_font(FL_HELVETICA, kFormFontSize);
    for (const std::string& line : lines_)
      for (auto& part : fltk::WrapText(line, TextWidth(), [](const std::string& t) {
             return static_cast<int>(fl_width(t.c_str()));
           }))
        wrapped_.push_back(part);
  }
  void Layout() {
    scroll_->hide();
    Wrap();
    if (static_cast<int>(wrapped_.size()) > VisibleLines()) {
      scroll_->show();
      Wrap();
      const int over = static_cast<int>(wrapped_.size()) - VisibleLines();
      scroll_->value(0, VisibleLines(), 0, static_cast<int>(wrapped_.size()));
      scroll_->linesize(1);
      (void)over;
    }
  }

  Fl_Scrollbar* scroll_ = nullptr;
  std::vector<std::string> lines_;
  std::vector<std::string> wrapped_;
};

// The weekday list: drops down below the field, as a drop-down list does; Up and Down change
// the selection without opening it, Space and Alt+Down open it.
class TDropDownList : public Fl_Choice {
 public:
  using Fl_Choice::Fl_Choice;
  int handle(int event) override {
    if (!menu() || !menu()->text || !active_r()) return Fl_Choice::handle(event);
    bool open = false;
    if (event == FL_PUSH) open = true;
    if (event == FL_KEYBOARD) {
      const int key = Fl::event_key();
      const bool alt = Fl::event_state(FL_ALT) != 0;
      if (key == ' ' || (alt && (key == FL_Down || key == FL_Up))) {
        open = true;
      } else if (!alt && (key == FL_Down || key == FL_Up)) {
        const int next = value() + (key == FL_Down ? 1 : -1);
        if (next >= 0 && next < size() - 1) {
          value(next);
          do_callback();
        }
        return 1;
      }
    }
    if (!open) return Fl_Choice::handle(event);
    if (Fl::visible_focus()) Fl::focus(this);
    // No item given: the menu opens below the field instead of over it.
    const Fl_Menu_Item* picked = menu()->pulldown(x(), y(), w(), h(), nullptr, this);
    if (picked && !picked->submenu()) {
      if (picked != mvalue()) redraw();
      this->picked(picked);
    }
    return 1;
  }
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
class TAutoUpdateWindow : public fltk::TDialogWindow {
 public:
  using TDialogWindow::TDialogWindow;
  Fl_Widget* DayField = nullptr;
  Fl_Widget* TimeField = nullptr;
  int handle(int event) override {
    if ((event == FL_SHORTCUT || event == FL_KEYBOARD) && Fl::event_state(FL_ALT)) {
      const int key = Fl::event_key();
      Fl_Widget* target = key == 'w' ? DayField : key == 'u' ? TimeField : nullptr;
      if (target && target->active_r()) {
        target->take_focus();
        return 1;
      }
    }
    return TDialogWindow::handle(event);
  }
};

class TFltkAutoUpdateView : public IAutoUpdateView {
 public:
  explicit TFltkAutoUpdateView(IAutoUpdateDialog& dialog)
      : dialog_(dialog), picture_(kCalendarXpm) {
    Fl_Tooltip::enable(1);
    Fl_Group::current(nullptr);
    window_ = new TAutoUpdateWindow(IAutoUpdateDialog::kClientWidth,
                                    IAutoUpdateDialog::kClientHeight, IAutoUpdateDialog::kCaption);
    window_->set_modal();
    window_->labelfont(kFormFont);
    window_->begin();

    auto* info = new fltk::TGroupBox(7, 4, 466, 173, "Allgemeine Informationen zum Update",
                                     kFormFont, kFormFontSize);
    memo_ = new TMemo(7 + 8, 4 + 16, 449, 149);
    info->end();

    auto* planner = new fltk::TGroupBox(7, 182, 466, 109, "Taskplaner", kFormFont, kFormFontSize);
    const int gx = 7, gy = 182;
    Label(gx + 8, gy + 19, "Aufnahme in den Windows-Taskplaner für wöchentlich Ausführung");
    Label(gx + 16, gy + 45, "&Wochentag");
    day_ = new TDropDownList(gx + 106, gy + 42, 175, 23);
    day_->textfont(kFixedFont);
    day_->textsize(kFixedFontSize);
    for (const auto& item : IAutoUpdateDialog::cBoxTagItems()) day_->add(item.c_str());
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
    time_ = new fltk::TFltkTimeInput(gx + 107, gy + 68, 54, 25);
    time_->textfont(kFixedFont);
    time_->textsize(kFixedFontSize);
    time_->callback(
        [](Fl_Widget* w, void* self) {
          static_cast<TFltkAutoUpdateView*>(self)->dialog_.SetTimeText(
              static_cast<fltk::TFltkTimeInput*>(w)->value());
        },
        this);

    taskStart_ = Button(gx + 326, gy + 40, 116, 25, IAutoUpdateDialog::kCaptionNew);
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
    start_->callback(
        [](Fl_Widget*, void* self) {
          auto* view = static_cast<TFltkAutoUpdateView*>(self);
          view->dialog_.btnStartClick();
          view->window_->hide();
        },
        this);
    cancel_ = Button(368, 304 + 8, 107, 25, "&Abbrechen");
    auto* cancel = cancel_;
    cancel->callback(
        [](Fl_Widget*, void* self) { static_cast<TFltkAutoUpdateView*>(self)->window_->hide(); },
        this);
    panel->end();

    window_->end();
    // Enter presses the focused button, else "&Starten"; the close box cancels; Escape does
    // nothing (the dialog names no cancel button).
    window_->DefaultButton = start_;
    window_->DayField = day_;
    window_->TimeField = time_;
    Render();
  }

  ~TFltkAutoUpdateView() override { delete window_; }

  void Render() override {
    memo_->SetLines(dialog_.MemoLines());
    day_->value(dialog_.DayIndex());
    if (dialog_.TimeText() != time_->value()) {
      int h = 0, m = 0;
      if (ParseClockTime(dialog_.TimeText(), h, m))
        time_->SetTime(h, m);
      else
        time_->value(dialog_.TimeText().c_str());
    }
    caption_ = dialog_.TaskButtonCaption();
    taskStart_->label(caption_.c_str());
    SetActive(taskDelete_, dialog_.TaskDeleteEnabled());
    SetActive(show_, dialog_.TaskShowEnabled());
    window_->redraw();
  }

  void ShowModal() override {
    if (TFltkFront::DisplayLost()) {
      // No display to show the dialog on: the default button answers, as on the console.
      dialog_.btnStartClick();
      return;
    }
    const TRect at = fltk::PlaceWindow(nullptr, window_->w(), window_->h());
    window_->position(at.Left, at.Top);
    window_->show();
    start_->take_focus();
    // A display lost while the dialog is open closes it as its close box would (cancelled).
    window_->RunModal();
  }

  TRect Bounds() const override { return {window_->x(), window_->y(), window_->w(), window_->h()}; }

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

  IAutoUpdateDialog& dialog_;
  Fl_Pixmap picture_;
  std::unique_ptr<Fl_Pixmap> disabledPicture_;
  TAutoUpdateWindow* window_ = nullptr;
  TMemo* memo_ = nullptr;
  Fl_Choice* day_ = nullptr;
  Fl_Button* show_ = nullptr;
  fltk::TFltkTimeInput* time_ = nullptr;
  Fl_Button* taskStart_ = nullptr;
  Fl_Button* taskDelete_ = nullptr;
  Fl_Button* start_ = nullptr;
  Fl_Button* cancel_ = nullptr;
  std::string caption_;
};

}  // namespace

std::unique_ptr<IAutoUpdateView> TFltkFront::MakeAutoUpdateView(IAutoUpdateDialog& dialog) {
  return std::make_unique<TFltkAutoUpdateView>(dialog);
}

}  // namespace vantor::ui
