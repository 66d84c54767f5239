// The window front of the Windows build is the native one: its rendering of the progress
// window stands where the Linux build has the fltk view.
#include "app/OnlineView.h"
#include "app/vantorMain.h"
#include "app/win32/Win32OnlineView.h"

namespace vantor {

std::unique_ptr<IOnlineView> CreateFltkOnlineView(TfOnline& window) {
  return CreateWin32OnlineView([&window] { window.btnEndeClick(); },
                               [&window] { window.Close(); });
}

}  // namespace vantor
