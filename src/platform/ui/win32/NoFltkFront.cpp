// The Windows build has no FLTK windows: asked for the graphical front, it offers none, and
// the console front takes over (as on Linux without a display) until the native Windows
// front exists.
#include "platform/ui/FltkFront.h"

namespace vantor::ui {

std::unique_ptr<TFltkFront> TFltkFront::TryCreate() {
  return nullptr;
}

}  // namespace vantor::ui
