// The progress window as an fltk window: help panel and "&Beenden" after a wrong call, the
// step label, the progress bar, the extraction meter, the copy animation and the status bar.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_draw.H>

#include <cmath>

#include "platform/ui/Views.h"
#include "platform/ui/fltk/FltkFront.h"

namespace vantor::ui {

namespace {

constexpr int kClientWidth = IOnlineView::kClientWidth;
constexpr int kClientHeight = IOnlineView::kClientHeight;
// The window's bold "System" font is 13 pixels high including its leading; FLTK sizes fonts
// by the glyph height, so 11 gives the same line height and width.
constexpr int kSystemFontSize = 11;

// The extraction meter: a 3-D frame and the filled blocks.
class MeterWidget : public Fl_Widget {
 public:
  MeterWidget(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  void Blocks(const std::vector<TRect>& blocks) {
    if (blocks == blocks_) return;
    blocks_ = blocks;
    redraw();
  }
  void draw() override {
    fl_color(FL_BACKGROUND_COLOR);
    fl_rectf(x(), y(), w(), h());
    // One-pixel 3-D frame: shadow top and left, highlight bottom and right.
    fl_color(FL_DARK3);
    fl_xyline(x(), y(), x() + w() - 1);
    fl_yxline(x(), y(), y() + h() - 1);
    fl_color(FL_LIGHT3);
    fl_xyline(x(), y() + h() - 1, x() + w() - 1);
    fl_yxline(x() + w() - 1, y(), y() + h() - 1);
    fl_color(FL_DARK_BLUE);
    for (const TRect& r : blocks_) fl_rectf(x() + r.Left, y() + r.Top, r.Width, r.Height);
  }

 private:
  std::vector<TRect> blocks_;
};

// A small copy animation of our own: a sheet flies from one folder to the other.
class AnimationWidget : public Fl_Widget {
 public:
  AnimationWidget(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  ~AnimationWidget() override { Fl::remove_timeout(Tick, this); }
  void Play() {
    Fl::remove_timeout(Tick, this);
    Fl::add_timeout(0.06, Tick, this);
  }
  void draw() override {
    fl_color(FL_BACKGROUND_COLOR);
    fl_rectf(x(), y(), w(), h());
    DrawFolder(x() + 8, y() + 18);
    DrawFolder(x() + w() - 64, y() + 18);
    // The sheet travels on an arc between the folders in 34 frames.
    const double t = (frame_ % 34) / 33.0;
    const int sx = x() + 30 + static_cast<int>(t * (w() - 92));
    const int sy = y() + 16 - static_cast<int>(std::sin(t * 3.14159) * 14);
    fl_color(FL_WHITE);
    fl_rectf(sx, sy, 16, 20);
    fl_color(FL_BLACK);
    fl_rect(sx, sy, 16, 20);
    for (int line = 0; line < 4; ++line) fl_xyline(sx + 3, sy + 4 + line * 4, sx + 12);
  }

 private:
  static void Tick(void* self) {
    auto* me = static_cast<AnimationWidget*>(self);
    ++me->frame_;
    me->redraw();
    Fl::repeat_timeout(0.06, Tick, self);
  }
  static void DrawFolder(int fx, int fy) {
    fl_color(fl_rgb_color(230, 190, 80));
    fl_rectf(fx, fy, 56, 36);
    fl_rectf(fx, fy - 6, 22, 8);
    fl_color(fl_rgb_color(150, 110, 30));
    fl_rect(fx, fy, 56, 36);
  }
  int frame_ = 0;
};

class FltkOnlineView : public IOnlineView {
 public:
  explicit FltkOnlineView(const TOnlineViewEvents& events) : events_(events) {
    const TRect at = fltk::PlaceWindow(nullptr, kClientWidth, kClientHeight);
    window_ = new fltk::TDialogWindow(at.Left, at.Top, kClientWidth, kClientHeight,
                                      "Internet Download ...");
    window_->color(FL_BACKGROUND_COLOR);
    window_->labelsize(11);
    // The close box closes through the window's own close handling (a running job goes on to
    // its end).  Escape does nothing: the window has no cancel button.
    window_->OnClose = [this] {
      if (events_.OnClose) events_.OnClose();
    };

    panel_ = new Fl_Group(8, 8, 385, 97);
    panel_->box(FL_THIN_DOWN_BOX);
    AddLabel(8 + 37, 8 + 8, "Programmaufruf mit folgenden Pflichtparametern");
    AddLabel(8 + 14, 8 + 34, "A=Internetadresse");
    AddLabel(8 + 14, 8 + 50, "P=Verzeichnis in dem Dateien gespeichert werden");
    AddLabel(8 + 14, 8 + 66, "D=Dateiname des Archiv auf dem Server");
    panel_->end();
    panel_->hide();

    btnEnde_ = new Fl_Button(161, 112, 75, 25, "&Beenden");
    btnEnde_->labelfont(FL_HELVETICA_BOLD);
    btnEnde_->labelsize(kSystemFontSize);
    btnEnde_->callback(
        [](Fl_Widget*, void* self) {
          auto* view = static_cast<FltkOnlineView*>(self);
          if (view->events_.OnEnde) view->events_.OnEnde();
        },
        this);
    btnEnde_->hide();

    lblInfo_ = new Fl_Box(24, 16, 360, 16, "lblInfo");
    lblInfo_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    lblInfo_->labelfont(FL_HELVETICA_BOLD);
    lblInfo_->labelsize(kSystemFontSize);
    lblInfo_->hide();

    progress_ = new Fl_Progress(22, 35, 369, 16);
    progress_->minimum(0);
    progress_->maximum(10);
    progress_->value(1);
    progress_->color(FL_BACKGROUND2_COLOR);
    progress_->selection_color(FL_DARK_BLUE);
    progress_->hide();

    meter_ = new MeterWidget(23, 72, kMeterWidth, kMeterHeight);
    meter_->hide();

    animation_ = new AnimationWidget(64, 40, 273, 60);
    animation_->hide();

    // Status bar: panel 0 "Info" (30 wide) and panel 1 with the status texts.
    auto* panel0 = new Fl_Box(0, 143, 30, 19, "Info");
    panel0->box(FL_THIN_DOWN_BOX);
    panel0->labelsize(11);
    status_ = new Fl_Box(31, 143, kClientWidth - 31, 19);
    status_->box(FL_THIN_DOWN_BOX);
    status_->labelsize(11);
    status_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    window_->end();
  }
  ~FltkOnlineView() override { delete window_; }

  void SetVisible(bool visible) override {
    if (TFltkFront::DisplayLost()) return;
    if (visible)
      window_->show();
    else
      window_->hide();
    Fl::flush();
  }
  void SetStatus(const std::string& text) override {
    statusText_ = text;
    status_->copy_label(fltk::LiteralLabel(text).c_str());
    status_->redraw();
  }
  void SetStep(int position, const std::string& caption) override {
    progress_->value(static_cast<float>(position));
    lblInfo_->copy_label(fltk::LiteralLabel(caption).c_str());
    lblInfo_->redraw();
  }
  void ShowDownloadControls(int progressMax) override {
    progress_->maximum(static_cast<float>(progressMax));
    progress_->show();
    meter_->show();
    lblInfo_->copy_label("");
    lblInfo_->show();
  }
  void ShowHelpPanel() override {
    panel_->show();
    btnEnde_->show();
  }
  void SetMeterBlocks(const std::vector<TRect>& blocks) override {
    meter_->Blocks(blocks);
    if (!TFltkFront::DisplayLost()) Fl::flush();
  }
  void StartAnimation() override {
    animation_->show();
    animation_->Play();
  }
  void Closed() override {
    if (!TFltkFront::DisplayLost()) window_->hide();
  }
  TRect Bounds() const override { return {window_->x(), window_->y(), window_->w(), window_->h()}; }

 private:
  void AddLabel(int x, int y, const char* text) {
    auto* label = new Fl_Box(x, y, 8 + 385 - 2 - x, 14, text);
    label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    label->labelfont(FL_HELVETICA_BOLD);
    label->labelsize(kSystemFontSize);
  }

  TOnlineViewEvents events_;
  fltk::TDialogWindow* window_ = nullptr;
  Fl_Group* panel_ = nullptr;
  Fl_Button* btnEnde_ = nullptr;
  Fl_Box* lblInfo_ = nullptr;
  Fl_Progress* progress_ = nullptr;
  MeterWidget* meter_ = nullptr;
  AnimationWidget* animation_ = nullptr;
  Fl_Box* status_ = nullptr;
  std::string statusText_;
};

}  // namespace

std::unique_ptr<IOnlineView> TFltkFront::MakeOnlineView(const TOnlineViewEvents& events) {
  return std::make_unique<FltkOnlineView>(events);
}

}  // namespace vantor::ui
