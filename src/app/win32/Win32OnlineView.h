// The progress window as a native window.
#pragma once

#include <functional>
#include <memory>

#include "app/OnlineView.h"

namespace vantor {

// onEnde runs for "&Beenden", onClose for the close box (the window's own close handling).
std::unique_ptr<IOnlineView> CreateWin32OnlineView(std::function<void()> onEnde,
                                                   std::function<void()> onClose);

}  // namespace vantor
