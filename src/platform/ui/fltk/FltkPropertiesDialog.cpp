// The property dialog as a small fltk window: seven weekday boxes, the start time, OK and
// Cancel.  OK is active only while at least one day is ticked and the time is valid.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>

#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/fltk/FltkFront.h"
#include "platform/ui/fltk/FltkTimeInput.h"

namespace vantor::ui {

namespace {

// A modal window that edits the ticked days and the start time; the caller's properties change
// only when Run ends through OK with at least one day and a valid time.
class TPropertiesWindow : public fltk::TDialogWindow {
 public:
  static constexpr int kWidth = 360, kHeight = 226;

  explicit TPropertiesWindow(const TWorkItemProperties& props)
      : TDialogWindow(kWidth, kHeight, "") {
    caption_ = "Eigenschaften - " + props.Name;
    copy_label(caption_.c_str());
    set_modal();
    begin();
    auto* frame =
        new fltk::TGroupBox(8, 8, kWidth - 16, 164, "Zeitplan: wöchentlich", FL_HELVETICA, 12);
    frame->begin();
    auto* daysLabel = new Fl_Box(18, 30, 200, 20, "An folgenden Tagen:");
    daysLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    daysLabel->labelsize(12);
    // Monday first as calendars here show the week; the bits stay Sunday = 0.
    static const int kOrder[7] = {1, 2, 3, 4, 5, 6, 0};
    for (int i = 0; i < 7; ++i) {
      // The first four days fill column 0, rows 0 to 3, and the other three fill column 1, rows 0
      // to 2; e.g. i = 5 puts bit 6 in column 1, row 1, at x = 176, y = 74.
      const int d = kOrder[i];
      const int col = i < 4 ? 0 : 1, row = i < 4 ? i : i - 4;
      // days_ is indexed by bit number, not by screen position, so days_[d] reads and writes bit d
      // of the mask.
      days_[d] =
          new Fl_Check_Button(26 + col * 150, 52 + row * 22, 140, 20, kGermanWeekdayNames[d]);
      days_[d]->labelsize(12);
      days_[d]->value((props.Days >> d) & 1);
      // Each tick and each time edit reruns Update, so OK follows the entry at once.
      days_[d]->callback(Changed, this);
    }
    auto* timeLabel = new Fl_Box(18, 142, 80, 22, "Startzeit:");
    timeLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    timeLabel->labelsize(12);
    time_ = new fltk::TFltkTimeInput(102, 141, 54, 25);
    time_->textfont(FL_COURIER_BOLD);
    time_->textsize(13);
    time_->SetTime(props.Hour, props.Minute);
    time_->callback(Changed, this);
    frame->end();
    ok_ = new Fl_Button(kWidth - 166, 186, 75, 25, "OK");
    ok_->labelsize(12);
    ok_->callback(
        [](Fl_Widget*, void* self) {
          auto* win = static_cast<TPropertiesWindow*>(self);
          // confirmed_ is what lets Run tell OK from Cancel, Escape or the close box, which only
          // hide the window.
          win->confirmed_ = true;
          win->hide();
        },
        this);
    auto* cancel = new Fl_Button(kWidth - 83, 186, 75, 25, "Abbrechen");
    cancel->labelsize(12);
    cancel->callback([](Fl_Widget*, void* self) { static_cast<TPropertiesWindow*>(self)->hide(); },
                     this);
    end();
    // Enter presses the focused button, else OK; Escape and the close box cancel.
    DefaultButton = ok_;
    CancelButton = cancel;
    // Update reads days_ and time_, so it runs after both exist; it sets OK's first state from the
    // loaded values, e.g. Days = 0 starts with OK inactive.
    Update();
  }

  bool Run(const TWindowRef* parent, TWorkItemProperties& props) {
    TRect owner;
    if (parent) owner = parent->Bounds();
    const TRect at = fltk::PlaceWindow(parent ? &owner : nullptr, w(), h());
    position(at.Left, at.Top);
    show();
    RunModal();
    if (!confirmed_) return false;
    uint16_t mask = 0;
    for (int d = 0; d < 7; ++d)
      if (days_[d]->value()) mask |= static_cast<uint16_t>(1u << d);
    int hour = 0, minute = 0;
    // Checked again after OK: an empty mask or a time that does not parse returns false and leaves
    // props unchanged.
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

  std::string caption_;
  Fl_Check_Button* days_[7] = {};
  fltk::TFltkTimeInput* time_ = nullptr;
  Fl_Button* ok_ = nullptr;
  bool confirmed_ = false;
};

}  // namespace

bool TFltkFront::ShowWorkItemProperties(const TWindowRef* parent, TWorkItemProperties& props) {
  TPropertiesWindow window(props);
  return window.Run(parent, props);
}

}  // namespace vantor::ui
