#include "platform/ui/fltk/FltkFront.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Light_Button.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/ui/WindowFront.h"
#include "platform/ui/fltk/FltkText.h"

namespace vantor::ui {

namespace {

bool gDisplayLost = false;
fltk::TFrameExtents gFrame;

// The X server went away.  Xlib calls this first; the process must not end here (the job runs
// on), so the handler only takes note, and the exit handler below returns instead of exiting.
int OnIoError(Display*) {
  gDisplayLost = true;
  return 0;
}

void OnIoErrorExit(Display*, void*) {
  gDisplayLost = true;
}

// Protocol errors (a window that vanished under a request) are not worth a word.
int OnXError(Display*, XErrorEvent*) {
  return 0;
}

// Reads the frame extents the window manager set on a shown window of ours.
void LearnFrameExtents(Fl_Window* window) {
  if (gDisplayLost || window == nullptr || !window->shown()) return;
  static Atom extents = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(fl_display, fl_xid(window), extents, 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 4) {
    const long* v = reinterpret_cast<const long*>(data);
    if (v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && v[3] >= 0 && v[0] < 64 && v[2] < 128)
      gFrame = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                static_cast<int>(v[3])};
  }
  if (data) XFree(data);
}

// The message box of the fltk front.  FLTK's stock boxes cannot be placed, and the program
// centres its boxes over the window that asks, so the box is a small window of our own:
// an icon, the text (lines separated by carriage returns, wrapped to fit the screen) and one
// button per answer.
class MessageWindow : public fltk::TDialogWindow {
 public:
  static constexpr int kTextSize = 12;

  explicit MessageWindow(const TMessageRequest& request) : TDialogWindow(100, 100, "") {
    set_modal();
    color(FL_BACKGROUND_COLOR);
    static const char* const captions[] = {"Warnung", "Fehler", "Information", "Bestätigen", ""};
    caption_ = request.Caption.empty() ? captions[request.Type] : request.Caption;
    copy_label(caption_.c_str());

    const int iconSize = 32, margin = 12, buttonW = 75, buttonH = 25, gap = 8;
    struct B {
      TMsgDlgButtons bit;
      const char* label;
      int result;
    };
    const B all[] = {{mbYes, "&Ja", mrYes},
                     {mbNo, "&Nein", mrNo},
                     {mbOK, "OK", mrOk},
                     {mbCancel, "Abbrechen", mrCancel}};
    std::vector<B> buttons;
    for (const B& b : all)
      if (request.Buttons & b.bit) buttons.push_back(b);
    if (buttons.empty()) buttons.push_back(all[2]);
    const int buttonsW =
        static_cast<int>(buttons.size()) * buttonW + static_cast<int>(buttons.size() - 1) * gap;

    // The widest text that keeps the box, frame included, inside 90 % of the screen's width.
    const TRect screen = TFltkFront::Screen();
    const fltk::TFrameExtents frame = fltk::FrameExtents();
    const int maxBox = screen.Width * 9 / 10 - frame.Left - frame.Right;
    const int maxText = std::max(100, maxBox - (margin * 3 + iconSize) - 8);
    fl_font(FL_HELVETICA, kTextSize);
    lines_ = fltk::WrapText(request.Text, maxText, [](const std::string& s) {
      return static_cast<int>(fl_width(s.c_str()));
    });
    int tw = 0;
    for (const auto& line : lines_) tw = std::max(tw, static_cast<int>(fl_width(line.c_str())) + 1);
    const int lineH = fl_height();
    const int th = std::max(1, static_cast<int>(lines_.size())) * lineH;

    const int w = std::max({margin * 3 + iconSize + tw + 8, buttonsW + 2 * margin, 150});
    const int textTop = th < iconSize ? margin + (iconSize - th) / 2 : margin;
    const int h = margin + std::max(iconSize, th) + margin + buttonH + margin;
    size(w, h);

    begin();
    auto* icon = new Fl_Box(margin, margin, iconSize, iconSize);
    icon->box(FL_OVAL_BOX);
    static const char* const marks[] = {"!", "X", "i", "?", ""};
    static const Fl_Color colours[] = {FL_YELLOW, FL_RED, FL_BLUE, FL_BLUE, FL_GRAY};
    icon->label(marks[request.Type]);
    icon->labelfont(FL_HELVETICA_BOLD);
    icon->labelsize(20);
    icon->color(colours[request.Type]);
    icon->labelcolor(request.Type == mtWarning ? FL_BLACK : FL_WHITE);
    new fltk::TTextLines(margin * 2 + iconSize + 4, textTop, tw, th, &lines_, FL_HELVETICA,
                         kTextSize, lineH);
    int x = (this->w() - buttonsW) / 2;
    const int y = this->h() - margin - buttonH;
    for (const B& b : buttons) {
      auto* button = new Fl_Button(x, y, buttonW, buttonH, b.label);
      button->labelsize(12);
      button->user_data(reinterpret_cast<void*>(static_cast<intptr_t>(b.result)));
      button->callback([](Fl_Widget* wdg, void* data) {
        auto* win = static_cast<MessageWindow*>(wdg->window());
        win->result_ = static_cast<int>(reinterpret_cast<intptr_t>(data));
        win->hide();
      });
      if (!first_) first_ = button;
      x += buttonW + gap;
    }
    end();
    // The first button (Yes or OK) is the default one.  A box with the single button OK closes
    // with OK by Escape and by its close box; a Yes/No box has no cancel answer, so neither
    // Escape nor a close box answers it.
    DefaultButton = first_;
    const bool okOnly = buttons.size() == 1 && buttons[0].result == mrOk;
    CancelButton = okOnly ? first_ : nullptr;
    CloseBox = okOnly || (request.Buttons & mbCancel) != 0;
    closeResult_ = buttons.back().result;
    OnClose = [this] {
      result_ = closeResult_;
      hide();
    };
  }

  int Run(const TMessageRequest& request) {
    TRect owner;
    const bool over = request.Owner && request.CenterOverOwner;
    if (over) owner = request.Owner->Bounds();
    const TRect at = fltk::PlaceWindow(over ? &owner : nullptr, w(), h());
    position(at.Left, at.Top);
    show();
    if (first_) first_->take_focus();
    RunModal();
    if (TFltkFront::DisplayLost() && result_ == mrNone) result_ = DefaultResult();
    return result_;
  }

  int DefaultResult() const {
    return first_ ? static_cast<int>(reinterpret_cast<intptr_t>(first_->user_data())) : mrOk;
  }

 private:
  std::string caption_;
  std::vector<std::string> lines_;
  Fl_Button* first_ = nullptr;
  int result_ = mrNone;
  int closeResult_ = mrOk;
};

}  // namespace

// ---- the front ----

std::unique_ptr<TFltkFront> TFltkFront::TryCreate() {
  // Open the display ourselves: fl_open_display() exits the process when there is none,
  // and a machine without a display must fall back to the console instead.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  fl_open_display(display);
  // After fl_open_display, which installs FLTK's own handlers (a lost server would end the
  // process with exit code 1 there).
  XSetIOErrorHandler(OnIoError);
  XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);
  XSetErrorHandler(OnXError);
  Fl::scheme("gtk+");
  Fl::visual(FL_DOUBLE | FL_INDEX);
  return std::unique_ptr<TFltkFront>(new TFltkFront());
}

std::unique_ptr<TFront> MakeWindowFront() {
  return TFltkFront::TryCreate();
}

bool TFltkFront::DisplayLost() {
  return gDisplayLost;
}

TRect TFltkFront::Screen() {
  int x = 0, y = 0, w = 0, h = 0;
  if (gDisplayLost) return {0, 0, 1024, 768};
  Fl::screen_xywh(x, y, w, h);
  return {x, y, w, h};
}

int TFltkFront::ShowMessage(const TMessageRequest& request) {
  if (gDisplayLost) {
    // Nobody sees a window any more: the text goes to standard error, the default button answers.
    std::fprintf(stderr, "vantor: %s\n", request.Text.c_str());
    return (request.Buttons & mbYes) ? mrYes : (request.Buttons & mbOK) ? mrOk : mrNone;
  }
  MessageWindow window(request);
  return window.Run(request);
}

void TFltkFront::ReportError(const std::string& text) {
  TMessageRequest request;
  request.Text = text;
  request.Type = mtError;
  request.Buttons = mbOK;
  request.CenterOverOwner = false;
  ShowMessage(request);
}

void TFltkFront::ProcessMessages() {
  if (!gDisplayLost) Fl::check();
}

void TFltkFront::WaitEvents(int timeoutMs) {
  if (!gDisplayLost) Fl::wait(timeoutMs / 1000.0);
  if (gDisplayLost) std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, timeoutMs)));
}

void TFltkFront::SetCursor(TCursor cursor) {
  if (gDisplayLost) return;
  Fl_Window* win = Fl::first_window();
  for (; win != nullptr; win = Fl::next_window(win))
    win->cursor(cursor == TCursor::crHourGlass ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
  Fl::flush();
}

// ---- shared pieces of the fltk windows ----

namespace fltk {

std::string LiteralLabel(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '@') out += '@';
  }
  return out;
}

TFrameExtents FrameExtents() {
  return gFrame;
}

TRect PlaceWindowOn(const TRect& screen, const TFrameExtents& f, const TRect* owner, int w, int h) {
  // Outer (frame) sizes; the owner's client rectangle has the same frame around it.
  const int outerW = w + f.Left + f.Right, outerH = h + f.Top + f.Bottom;
  int left = screen.Left + (screen.Width - outerW) / 2 + f.Left;
  int top = screen.Top + (screen.Height - outerH) / 2 + f.Top;
  if (owner) {
    const int l = owner->Left + (owner->Width - w) / 2;
    const int t = owner->Top + (owner->Height - h) / 2;
    if (l - f.Left >= screen.Left && l - f.Left + outerW <= screen.Left + screen.Width) left = l;
    if (t - f.Top >= screen.Top && t - f.Top + outerH <= screen.Top + screen.Height) top = t;
  }
  return {left, top, w, h};
}

TRect PlaceWindow(const TRect* owner, int w, int h) {
  return PlaceWindowOn(TFltkFront::Screen(), gFrame, owner, w, h);
}

TDialogWindow::TDialogWindow(int w, int h, const char* caption) : Fl_Double_Window(w, h, caption) {
  Init();
}

TDialogWindow::TDialogWindow(int x, int y, int w, int h, const char* caption)
    : Fl_Double_Window(x, y, w, h, caption) {
  Init();
}

TDialogWindow::~TDialogWindow() {
  Fl::remove_timeout(Restore, this);
}

void TDialogWindow::Init() {
  // The window's callback runs for the close box and for an Escape nobody took; Escape is
  // handled in handle(), so only the close box arrives here.
  callback([](Fl_Widget* w, void*) {
    auto* self = static_cast<TDialogWindow*>(w);
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    if (!self->CloseBox) return;
    if (self->OnClose)
      self->OnClose();
    else
      self->hide();
  });
}

bool TDialogWindow::Press(Fl_Button* button) {
  if (button == nullptr || !button->visible_r() || !button->active_r()) return false;
  button->do_callback();
  return true;
}

int TDialogWindow::handle(int event) {
  if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
    const int key = Fl::event_key();
    const bool plain = !(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META));
    if (plain && (key == FL_Enter || key == FL_KP_Enter)) {
      // The focused push button (not a check box), else the default button.
      Fl_Widget* focus = Fl::focus();
      auto* button = dynamic_cast<Fl_Button*>(focus);
      if (button && !dynamic_cast<Fl_Light_Button*>(button) && button->window() == this) {
        Press(button);
        return 1;
      }
      Press(DefaultButton);
      return 1;
    }
    if (plain && key == FL_Escape) {
      Press(CancelButton);
      return 1;  // without a cancel button Escape does nothing
    }
  }
  if (event == FL_HIDE && !hiding_ && shown() && !TFltkFront::DisplayLost()) {
    // The window manager minimised the window although it offers no minimise box to window
    // managers that follow the hints: show it again at once.
    Fl::add_timeout(0.0, Restore, this);
  }
  return Fl_Double_Window::handle(event);
}

void TDialogWindow::Restore(void* self) {
  auto* window = static_cast<TDialogWindow*>(self);
  if (window->shown() && !window->visible() && !TFltkFront::DisplayLost()) window->show();
}

void TDialogWindow::hide() {
  hiding_ = true;
  Fl::remove_timeout(Restore, this);
  Fl_Double_Window::hide();
  hiding_ = false;
}

void TDialogWindow::show() {
  if (TFltkFront::DisplayLost()) return;
  const bool first = !shown();
  Fl_Double_Window::show();
  if (first) SetWindowManagerHints();
}

void TDialogWindow::SetWindowManagerHints() {
  // A dialog to the window manager (which then offers no minimise box: a minimised box whose
  // owner is hidden would leave nothing on the screen while the process waits), and Motif
  // hints as window managers read them: moving, and closing where the close box works; no
  // resizing, minimising or maximising.
  static Atom typeAtom = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
  static Atom dialogAtom = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  static Atom hintsAtom = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(fl_display, fl_xid(this), typeAtom, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialogAtom), 1);
  const long kFunctions = 1, kMove = 4, kClose = 32;
  long hints[5] = {kFunctions, kMove | (CloseBox ? kClose : 0), 0, 0, 0};
  XChangeProperty(fl_display, fl_xid(this), hintsAtom, hintsAtom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(fl_display);
}

void TDialogWindow::RunModal() {
  bool learned = false;
  while (shown() && !TFltkFront::DisplayLost()) {
    Fl::wait(0.25);
    if (!learned && shown() && visible() && !TFltkFront::DisplayLost()) {
      LearnFrameExtents(this);
      learned = true;
    }
  }
}

TGroupBox::TGroupBox(int x, int y, int w, int h, const char* caption, Fl_Font font, int size)
    : Fl_Group(x, y, w, h) {
  copy_label(caption);
  labelfont(font);
  labelsize(size);
  align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
  box(FL_NO_BOX);
}

void TGroupBox::draw() {
  fl_color(parent() ? parent()->color() : FL_BACKGROUND_COLOR);
  fl_rectf(x(), y(), w(), h());
  fl_font(labelfont(), labelsize());
  const int half = fl_height() / 2;
  fl_draw_box(FL_ENGRAVED_FRAME, x(), y() + half, w(), h() - half, color());
  const int tw = static_cast<int>(fl_width(label()));
  fl_color(parent() ? parent()->color() : FL_BACKGROUND_COLOR);
  fl_rectf(x() + 6, y(), tw + 4, fl_height());
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  // Drawn as plain text: a caption is never a symbol.
  fl_draw(label(), x() + 8, y() + fl_height() - fl_descent());
  draw_children();
}

}  // namespace fltk

}  // namespace vantor::ui
