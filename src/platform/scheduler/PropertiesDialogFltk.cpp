// The property dialog as a small fltk window: seven weekday boxes, the start time, OK and
// Cancel.  OK is active only while at least one day is ticked and the time is valid.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>

#include "platform/scheduler/FltkTimeInput.h"
#include "platform/scheduler/PropertiesDialog.h"
#include "platform/ui/FltkFront.h"

namespace vantor::scheduler {

namespace {

// A modal window that copies the item's days and time into check buttons and a TFltkTimeInput. OK
// stays enabled only while Update finds a ticked day and a valid time, and on OK, Run hands the
// values back.
class TPropertiesWindow : public Fl_Double_Window {
 public:
  explicit TPropertiesWindow(const TWorkItemProperties& props) : Fl_Double_Window(300, 226) {
    caption_ = "Eigenschaften - " + props.Name;
    label(caption_.c_str());
    set_modal();
    begin();
    auto* frame = new Fl_Group(8, 22, 284, 150, "Zeitplan: wöchentlich");
    frame->box(FL_ENGRAVED_FRAME);
    frame->align(FL_ALIGN_TOP_LEFT);
    frame->labelsize(12);
    frame->begin();
    auto* daysLabel = new Fl_Box(16, 30, 200, 20, "An folgenden Tagen:");
    daysLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    daysLabel->labelsize(12);
    // Monday first as calendars here show the week; the bits stay Sunday = 0.
    static const int kOrder[7] = {1, 2, 3, 4, 5, 6, 0};
    for (int i = 0; i < 7; ++i) {
      const int d = kOrder[i];
      // Four rows in two columns: Monday to Thursday on the left, Friday to Sunday on the right;
      // Sunday (i 6, d 0) lands in column 1, row 2, at x 154, y 96.
      const int col = i < 4 ? 0 : 1, row = i < 4 ? i : i - 4;
      days_[d] =
          new Fl_Check_Button(24 + col * 130, 52 + row * 22, 120, 20, kGermanWeekdayNames[d]);
      days_[d]->labelsize(12);
      // The box for day d is ticked when bit d is set, so a mask of 0x0A ticks Monday and
      // Wednesday.
      days_[d]->value((props.Days >> d) & 1);
      days_[d]->callback(Changed, this);
    }
    auto* timeLabel = new Fl_Box(16, 142, 80, 22, "Startzeit:");
    timeLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    timeLabel->labelsize(12);
    time_ = new TFltkTimeInput(100, 142, 54, 22);
    time_->textfont(FL_COURIER_BOLD);
    time_->textsize(13);
    time_->SetTime(props.Hour, props.Minute);
    time_->callback(Changed, this);
    frame->end();
    ok_ = new Fl_Button(132, 186, 75, 25, "OK");
    ok_->labelsize(12);
    ok_->shortcut(FL_Enter);
    ok_->callback(
        [](Fl_Widget*, void* self) {
          auto* win = static_cast<TPropertiesWindow*>(self);
          win->confirmed_ = true;
          win->hide();
        },
        this);
    auto* cancel = new Fl_Button(215, 186, 75, 25, "Abbrechen");
    cancel->labelsize(12);
    cancel->shortcut(FL_Escape);
    cancel->callback([](Fl_Widget*, void* self) { static_cast<TPropertiesWindow*>(self)->hide(); },
                     this);
    end();
    callback([](Fl_Widget* w, void*) { w->hide(); });  // the close box cancels
    // Update reads every day box, the time field and OK, so it can run only after all of them
    // exist.
    Update();
  }

  bool Run(const ui::TWindowRef* parent, TWorkItemProperties& props) {
    const ui::TRect screen = ui::TFltkFront::Screen();
    // Centred on the screen first; a parent then overrides each axis whose centred position is not
    // negative, e.g. parent Left 100, Width 200 gives 100 + (200 - 300) / 2 = 50.
    int left = (screen.Width - w()) / 2, top = (screen.Height - h()) / 2;
    if (parent) {
      const ui::TRect p = parent->Bounds();
      if (p.Left + (p.Width - w()) / 2 >= 0) left = p.Left + (p.Width - w()) / 2;
      if (p.Top + (p.Height - h()) / 2 >= 0) top = p.Top + (p.Height - h()) / 2;
    }
    position(left, top);
    show();
    while (shown()) Fl::wait();
    if (!confirmed_) return false;
    uint16_t mask = 0;
    for (int d = 0; d < 7; ++d)
      if (days_[d]->value()) mask |= static_cast<uint16_t>(1u << d);
    int hour = 0, minute = 0;
    // The values are checked again after the loop; on failure false is returned and props stay as
    // they were.
    if (mask == 0 || !time_->GetTime(hour, minute)) return false;
    props.Days = mask;
    props.Hour = hour;
    props.Minute = minute;
    return true;
  }

 private:
  static void Changed(Fl_Widget*, void* self) { static_cast<TPropertiesWindow*>(self)->Update(); }

  void Update() {
    bool anyDay = false;
    for (auto* d : days_) anyDay = anyDay || d->value();
    if (anyDay && time_->Valid())
      ok_->activate();
    else
      ok_->deactivate();
  }

  // Holds the caption text because label() keeps only the pointer it is given.
  std::string caption_;
  Fl_Check_Button* days_[7] = {};
  TFltkTimeInput* time_ = nullptr;
  Fl_Button* ok_ = nullptr;
  bool confirmed_ = false;
};

}  // namespace

bool ShowWorkItemPropertiesFltk(const ui::TWindowRef* parent, TWorkItemProperties& props) {
  // The window lives on the stack, and its child widgets go with it when the function returns.
  TPropertiesWindow window(props);
  return window.Run(parent, props);
}

}  // namespace vantor::scheduler
