// The automatic-update dialog as a native window.
#pragma once

#include <memory>

#include "schedule/f_autoupdate.h"

namespace vantor {

std::unique_ptr<IAutoUpdateView> CreateWin32AutoUpdateView(TFAutoUpdate& dialog);

}  // namespace vantor
