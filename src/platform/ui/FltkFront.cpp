#include "platform/ui/FltkFront.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vantor::ui {

namespace {

// The message box of the fltk front.  FLTK's stock boxes cannot be placed, and the program
// centres its boxes over the window that asks, so the box is a small window of our own:
// an icon, the text (lines separated by carriage returns) and one button per answer.
class MessageWindow : public Fl_Double_Window {
 public:
  MessageWindow(const TMessageRequest& request) : Fl_Double_Window(100, 100) {
    set_modal();
    color(FL_BACKGROUND_COLOR);
    static const char* const captions[] = {"Warnung", "Fehler", "Information", "Bestätigen", ""};
    caption_ = request.Caption.empty() ? captions[request.Type] : request.Caption;
    label(caption_.c_str());
    text_ = request.Text;
    for (char& c : text_)
      if (c == '\r') c = '\n';
    // Remove the line feed of a carriage return + line feed pair.
    text_.erase(std::unique(text_.begin(), text_.end(),
                            [](char a, char b) { return a == '\n' && b == '\n'; }),
                text_.end());

    fl_font(FL_HELVETICA, 12);
    int tw = 0, th = 0;
    fl_measure(text_.c_str(), tw, th, 0);
    const int iconSize = 32, margin = 12, buttonW = 75, buttonH = 25, gap = 8;
    struct B {
      TMsgDlgButtons bit;
      const char* label;
      int result;
    };
    const B all[] = {{mbYes, "&Ja", mrYes}, {mbNo, "&Nein", mrNo}, {mbOK, "OK", mrOk},
                     {mbCancel, "Abbrechen", mrCancel}};
    std::vector<B> buttons;
    for (const B& b : all)
      if (request.Buttons & b.bit) buttons.push_back(b);
    if (buttons.empty()) buttons.push_back(all[2]);
    const int buttonsW = static_cast<int>(buttons.size()) * buttonW +
                         static_cast<int>(buttons.size() - 1) * gap;
    const int w = std::max(margin * 3 + iconSize + tw, buttonsW + 2 * margin);
    const int h = margin + std::max(iconSize, th) + margin + buttonH + margin;
    size(std::max(w, 150), h);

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
    tw += 8;  // the label is drawn a few pixels inside its box
    auto* text = new Fl_Box(margin * 2 + iconSize, margin, tw, std::max(iconSize, th));
    text->label(text_.c_str());
    text->labelfont(FL_HELVETICA);
    text->labelsize(12);
    text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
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
      x += buttonW + gap;
    }
    end();
    // The close box answers like the last button (No or Cancel), or OK when it is alone.
    closeResult_ = buttons.back().result;
    callback([](Fl_Widget* wdg, void*) {
      auto* win = static_cast<MessageWindow*>(wdg);
      win->result_ = win->closeResult_;
      win->hide();
    });
  }

  int Run(const TMessageRequest& request) {
    // Centred over the owner; a negative coordinate keeps the default (centred on screen).
    const TRect screen = TFltkFront::Screen();
    int left = (screen.Width - w()) / 2, top = (screen.Height - h()) / 2;
    if (request.Owner && request.CenterOverOwner) {
      const TRect o = request.Owner->Bounds();
      const int l = o.Left + (o.Width - w()) / 2;
      const int t = o.Top + (o.Height - h()) / 2;
      if (l >= 0) left = l;
      if (t >= 0) top = t;
    }
    position(left, top);
    show();
    while (shown()) Fl::wait();
    return result_;
  }

 private:
  std::string caption_;
  std::string text_;
  int result_ = mrNone;
  int closeResult_ = mrOk;
};

}  // namespace

std::unique_ptr<TFltkFront> TFltkFront::TryCreate() {
  // Open the display ourselves: fl_open_display() exits the process when there is none,
  // and a machine without a display must fall back to the console instead.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  fl_open_display(display);
  Fl::scheme("gtk+");
  Fl::visual(FL_DOUBLE | FL_INDEX);
  return std::unique_ptr<TFltkFront>(new TFltkFront());
}

TRect TFltkFront::Screen() {
  int x = 0, y = 0, w = 0, h = 0;
  Fl::screen_xywh(x, y, w, h);
  return {x, y, w, h};
}

int TFltkFront::ShowMessage(const TMessageRequest& request) {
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

void TFltkFront::ProcessMessages() { Fl::check(); }

void TFltkFront::WaitEvents(int timeoutMs) { Fl::wait(timeoutMs / 1000.0); }

void TFltkFront::SetCursor(TCursor cursor) {
  Fl_Window* win = Fl::first_window();
  for (; win != nullptr; win = Fl::next_window(win))
    win->cursor(cursor == TCursor::crHourGlass ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
  Fl::flush();
}

}  // namespace vantor::ui
