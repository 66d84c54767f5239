// The work item's properties dialog as a native window.
#pragma once

#include "platform/scheduler/PropertiesDialog.h"

namespace vantor::scheduler {

// Shows the dialog modal to the active window, centred over parent when given; true when
// confirmed (props then hold the new values).
bool ShowWorkItemPropertiesWin32(const ui::TWindowRef* parent, TWorkItemProperties& props);

}  // namespace vantor::scheduler
