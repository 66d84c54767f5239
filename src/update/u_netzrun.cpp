// The network update run: the check file and the patch that an internet update left in the
// installation's communication directory, the same decision, the same hand-over to the
// support program, and no network access at all.
#include <exception>
#include <stdexcept>

#include "app/vantorMain.h"
#include "common/Messages.h"
#include "platform/process/RunLock.h"
#include "platform/ui/Ui.h"
#include "update/u_globalonline.h"
#include "update/u_internet.h"
#include "update/u_support.h"
#include "update/u_updaterun.h"

namespace vantor {

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void RunNetworkUpdate(TfOnline& window) {
  if (!LoadUpdateSettings(TUpdateMode::umNetwork, window.EditionArg, window.ShowMessagesArg,
                          window.ParamCount())) {
    return;
  }
  const process::TRunLock lock(Konfig.ProgramDir);
  if (!RunIsAlone(lock)) return;
  if (!SupportPresent()) return;
  Konfig.CheckFileName = Konfig.Edition == "dqv" ? "updatex.txt" : "updates.txt";
  if (!DecideUpdate(TDecideVariant::dvNetwork)) return;
  StartPatchRun();
}

}  // namespace

bool CheckNetworkCommDir() {
  // Where names ignore case the directory is shown in lower case; on a case-sensitive file
  // system lower-casing would name another directory, so the path keeps its case there.
  if (kFileSystemIgnoresCase) Konfig.CommDir = LowerAscii(Konfig.CommDir);
  if (!DirectoryExists(Konfig.CommDir)) {
    UpdateMessage("Das Kommunikationsverzeichnis >" + Konfig.CommDir + "< existiert nicht.\r" +
                  "Ein automatisches Netzupdate ist nicht möglich!");
    return false;
  }
  AppendBackslash(Konfig.CommDir);
  const std::string checkFile =
      Konfig.CommDir + (Konfig.Edition == "jw" ? "updates.txt" : "updatex.txt");
  if (!FileExists(checkFile)) {
    UpdateMessage("Im Kommunikationsverzeichnis >" + Konfig.CommDir + "< ist keine Updatedatei.\r" +
                  "Lesen Sie diese erst aus dem Internet ein. Aktualisierung wird abgebrochen.");
    return false;
  }
  return true;
}

void TfOnline::timer_netzTimer() {
  RunUpdateJob(timer_netz, [this] { RunNetworkUpdate(*this); });
}

}  // namespace vantor
