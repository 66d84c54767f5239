/*
 * Runs the two update jobs of the main window, each started from its own timer through
 * RunUpdateJob. Both load the settings for their mode, take the lock on Konfig.ProgramDir for the
 * rest of the run and check that the support program is present. The internet run then prepares
 * and fetches the check file, fetches its signature when updates are signed, decides, and fetches
 * and verifies the patch; the network run decides from files already in the communication
 * directory. Any failed step ends the run by returning, so StartPatchRun is reached only after
 * every earlier step succeeded, and Konfig is the state all the steps share.
 */
#include "app/UpdateRun.h"

#include <exception>
#include <stdexcept>

#include "app/vantorMain.h"
#include "common/Messages.h"
#include "platform/inet/Inet.h"
#include "platform/process/RunLock.h"
#include "platform/ui/Ui.h"
#include "schedule/f_autoupdate.h"
#include "update/u_globalonline.h"
#include "update/u_internet.h"
#include "update/u_signature.h"
#include "update/u_support.h"

namespace vantor {

namespace {

// paramCount comes from the timer handler; a false settings load ends the run at once, and
// RunUpdateJob closes the window after any return.
void RunInternetUpdate(TfOnline& window, int paramCount) {
  if (!LoadUpdateSettings(TUpdateMode::umInternet, window.EditionArg, window.ShowMessagesArg,
                          paramCount))
    return;
  // The lock lives until this function returns, so it covers the fetches, the decision and the
  // hand-over in StartPatchRun.
  const process::TRunLock lock(Konfig.ProgramDir);
  if (!RunIsAlone(lock)) return;
  if (!SupportPresent()) return;
  // With messages on, PrepareCheckFetch runs inside the dialog's path only when the user starts
  // it, and the animation begins after that; without messages the check fetch is prepared
  // directly.
  if (Konfig.ShowMessages) {
    if (!RunAutoUpdateDialog(TaskEditionArg(window.EditionCallArg))) return;
    window.StartAnimation();
  } else if (!PrepareCheckFetch()) {
    return;
  }

  // ConnectAndFetch reads its inputs from the window's fields, so they are filled first; on
  // failure it has already shown its own message and closed the window before this message
  // follows.
  FillCheckFetchInputs(window);
  if (!window.ConnectAndFetch()) {
    UpdateMessage("Keine Prüfdatei >" + Konfig.CommDir + Konfig.CheckFileName +
                  "< gefunden, Update wird abgebrochen.");
    return;
  }
  // With an update key the signature comes too; it stays beside the check file for the
  // network runs.  Whether it was had or not, the decision checks it.
  if (UpdatesSigned()) window.FetchSignature();
  if (!DecideUpdate(TDecideVariant::dvInternet)) return;
  if (!window.FetchPatch()) {
    UpdateMessage("Keine Patchdatei >" + Konfig.CommDir + Konfig.PatchFileName +
                  "< gefunden, Update wird abgebrochen.");
    return;
  }
  // The same path FetchPatch wrote to, Konfig.CommDir plus Konfig.PatchFileName.
  const std::string patch = Konfig.CommDir + Konfig.PatchFileName;
  if (UpdatesSigned() && !PatchDigestValid(patch)) {
    RemoveFile(patch);  // never left for a network run to find
    return;
  }
  StartPatchRun();
}

void RunNetworkUpdate(TfOnline& window) {
  if (!LoadUpdateSettings(TUpdateMode::umNetwork, window.EditionArg, window.ShowMessagesArg,
                          window.ParamCount())) {
    return;
  }
  const process::TRunLock lock(Konfig.ProgramDir);
  if (!RunIsAlone(lock)) return;
  if (!SupportPresent()) return;
  // Named the same way as in PrepareCheckFetch, so DecideUpdate reads the check file an internet
  // run left in the communication directory.
  Konfig.CheckFileName = Konfig.Edition == "dqv" ? "updatex.txt" : "updates.txt";
  if (!DecideUpdate(TDecideVariant::dvNetwork)) return;
  StartPatchRun();
}

}  // namespace

// True when this call got the lock; a busy lock means another run holds it for the same program
// directory.
bool RunIsAlone(const process::TRunLock& lock) {
  if (!lock.Busy()) return true;
  UpdateMessage("Für " + Konfig.ProgramDir + " läuft bereits ein Update.\r" +
                "Dieser Aufruf wird beendet.");
  return false;
}

std::string TaskEditionArg(const std::string& editionCallArg) {
  // The edition variants keep their own download area only under their own name.
  if (editionCallArg == "dqv7" || editionCallArg == "dqv1") return editionCallArg;
  return Konfig.Edition;
}

// The dialog lives only in the inner block: Cancelled is copied out before it is destroyed, and
// PrepareCheckFetch runs after it is gone.
bool RunAutoUpdateDialog(const std::string& edition) {
  bool cancelled = true;
  {
    TFAutoUpdate dialog(fOnline());
    dialog.TaskEdition = edition;
    dialog.ShowModal();
    cancelled = dialog.Cancelled;
  }
  if (cancelled) return false;
  return PrepareCheckFetch();
}

bool PrepareCheckFetch() {
  Konfig.CheckFileName = Konfig.Edition == "dqv" ? "updatex.txt" : "updates.txt";
  const std::string checkFile = Konfig.CommDir + Konfig.CheckFileName;
  // An earlier check file is removed first, so the check file that follows comes from this run's
  // fetch; if the removal fails the run ends.
  if (FileExists(checkFile) && !RemoveFile(checkFile)) {
    UpdateMessage("Kann Prüfdatei >" + checkFile + "< nicht löschen.");
    return false;
  }
  // Konfig.InternetConnected is reset and set only when a connection exists and a connect attempt
  // succeeds; FormCloseQuery later offers a hangup only when it is true. Otherwise the window
  // hides during the question and reappears after Yes.
  if (Konfig.ShowMessages) {
    TfOnline* window = fOnline();
    window->Show();
    Konfig.InternetConnected = false;
    if (inet::Connected() && inet::AttemptConnect()) {
      Konfig.InternetConnected = true;
    } else {
      window->Hide();
      if (CenteredMessageDlg(window, "Haben Sie die Verbindung zum Internet hergestellt?",
                             ui::mtConfirmation, ui::mbYes | ui::mbNo, 0) == ui::mrNo)
        return false;
      window->Show();
      ui::Application().ProcessMessages();
    }
  }
  Konfig.CheckFileUrl = ServerBase + Konfig.Edition + "2008" + "/" + Konfig.CheckFileName;
  return true;
}

void FillCheckFetchInputs(TfOnline& window) {
  // The host part of the download area's address.
  window.ServerAddress = ServerBase.substr(0, ServerBase.find('/'));
  window.TargetDir = Konfig.CommDir;
  window.SaveName = ShortText(Konfig.CheckFileName);
  window.ArchiveUrl = Konfig.CheckFileUrl;
  // A proxy is used when ProxyIP is non-empty after TrimCtl; credentials are copied only with
  // ProxyAuth, otherwise the window's earlier values stay.
  window.FetchUseProxy = !TrimCtl(Konfig.ProxyIP).empty();
  if (!window.FetchUseProxy) return;
  window.FetchProxyServer = Konfig.ProxyIP;
  window.FetchProxyPort = Konfig.ProxyPort;
  window.FetchProxyAuth = Konfig.ProxyAuth;
  if (!Konfig.ProxyAuth) return;
  window.FetchProxyUser = Konfig.ProxyUser;
  window.FetchProxyPassword = Konfig.ProxyPassword;
}

// Both timer handlers go through RunUpdateJob, which disables the timer so the run happens once,
// hides the window, shows any exception and closes the window afterwards.
void TfOnline::timer_updateTimer() {
  RunUpdateJob(timer_update, [this] { RunInternetUpdate(*this, ParamCount()); });
}

void TfOnline::timer_netzTimer() {
  RunUpdateJob(timer_netz, [this] { RunNetworkUpdate(*this); });
}

}  // namespace vantor
