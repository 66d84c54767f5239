// The window front of this platform (fltk on an X display): the one the program's entry
// offers to ui::Front().  Null when no display can be opened.
#pragma once

#include <memory>

#include "platform/ui/Ui.h"

namespace vantor::ui {

std::unique_ptr<TFront> MakeWindowFront();

}  // namespace vantor::ui
