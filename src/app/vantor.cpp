// Entry: initialise the application, create the one window (its creation reads the command
// line and arms the job's timer), run the loop until the window closes.  The exit code is
// always 0: the caller learns the outcome from what the job leaves on disk.
#include <string>
#include <vector>

#include "app/UpdateKey.h"
#include "app/vantorMain.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowFront.h"
#include "update/u_signature.h"

int main(int argc, char** argv) {
  std::vector<std::string> params(argv + 1, argv + argc);
  vantor::SetUpdateKey(vantor::kBuiltInUpdateKey);
  // The program's windows are drawn with fltk whenever a display can be opened.
  vantor::ui::SetWindowFrontFactory(&vantor::ui::MakeWindowFront);
  try {
    vantor::ui::TApplication& app = vantor::ui::Application();
    vantor::TfOnline window(std::move(params));
    app.SetMainWindow(&window);
    // An update run keeps the window hidden unless it shows it itself, so it is not flashed.
    if (!window.UpdateMode && !window.NetMode) window.Show();
    app.Run();
  } catch (const std::exception& e) {
    vantor::ui::Application().ShowException(e);
  }
  return 0;
}
