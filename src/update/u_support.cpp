/*
 * Hands a chosen patch to the installation's Support.exe. StartPatchRun calls SupportPresent,
 * warns about further due patches when messages are on, stores the quoted command line in
 * Konfig.SupportCommandLine and starts it through RunProgram without waiting. RunProgram reports a
 * start that failed.
 */
#include "update/u_support.h"

#include "common/Messages.h"
#include "platform/process/Process.h"
#include "update/u_globalonline.h"

namespace vantor {

namespace {
const char kSupportProgram[] = "Support.exe";
}

bool SupportPresent() {
  if (FileExists(Konfig.ProgramDir + kSupportProgram)) return true;
  // With messages off, a missing Support.exe only gives false.
  if (Konfig.ShowMessages) {
    ShowInfoMain(ShortText("Konnte " + Konfig.ProgramDir + kSupportProgram + " nicht finden!"));
  }
  return false;
}

std::string BuildSupportCommandLine(const std::string& programDir, const std::string& commDir,
                                    const std::string& patchFileName) {
  return process::QuoteArgument(programDir + kSupportProgram) + " " +
         process::QuoteArgument(commDir + patchFileName);
}

bool StartPatchRun() {
  if (!SupportPresent()) return false;
  // DuePatchCount includes the patch now applied, so a count of 3 announces 2 further patches.
  if (Konfig.DuePatchCount > 1 && Konfig.ShowMessages) {
    ShowInfoMain(ShortText("Bitte beachten Sie, das nach diesem Update noch " +
                           std::to_string(Konfig.DuePatchCount - 1) +
                           " weitere Patches bereitstehen!" + "\r" +
                           "und Sie die Funktion NACH erfolgtem Update erneut aufrufen müssen!"));
  }
  Konfig.SupportCommandLine =
      BuildSupportCommandLine(Konfig.ProgramDir, Konfig.CommDir, Konfig.PatchFileName);
  // Not waiting and window mode 0: the support program opens in a normal window while this run
  // goes on.
  RunProgram(Konfig.SupportCommandLine, false, 0);
  return true;
}

void RunProgram(const std::string& commandLine, bool wait, int windowMode) {
  const process::TRunResult result = process::Run(commandLine, wait, windowMode);
  if (!result.Started) UpdateMessage("Fehler beim Ausführen von\r" + commandLine);
}

}  // namespace vantor
