// The unpacking step of the download job: extract every member of the stored archive into the
// target directory, let the component log into vantor.nfo, then append the trailer that names
// the directory.
//
// The log of the run is written beside vantor.nfo as a file without a name and replaces
// vantor.nfo once, at the end: with the trailer after a run that went through, without it
// after a failure.  A killed job leaves the earlier vantor.nfo as it was, and a link at its
// place is replaced, never written through.  One unpacking per directory at a time: a second
// job into the same directory waits for the first.
#include "app/vantorMain.h"
#include "common/Messages.h"
#include "platform/process/RunLock.h"
#include "platform/sys/FileUtil.h"
#include "platform/sys/OutputFile.h"
#include "platform/sys/TextFile.h"
#include "unzip/VzUnzper.h"

namespace vantor {

bool TfOnline::UnpackArchive() {
  SetStep(5, "Dateien entpacken...");
  const std::string tempDir = sys::TempDirectory();
  AppendBackslash(TargetDir);
  if (!sys::FileExists(TargetDir + SaveName)) {
    ShowMessageHidden("Datei " + TargetDir + SaveName + " nicht gefunden!");
    btnEndeClick();
    return false;
  }
  const process::TRunLock directoryLock(TargetDir, true);
  try {
    SetStatusText("Entpacken...");
    VzUnZipper1->SetBaseDirectory(TargetDir);
    VzUnZipper1->SetFileName(TargetDir + SaveName);
    VzUnZipper1->SetTempDirectory(tempDir);
    VzUnZipper1->SetLogFile(TargetDir + "vantor.nfo");
    VzUnZipper1->SetLogging(true);
    ui::Application().ProcessMessages();
    VzUnZipper1->ExtractByMask("*.*");
    std::unique_ptr<sys::TOutputFile> log = VzUnZipper1->TakeLog();
    VzUnZipper1->SetLogging(false);
    VzUnZipper1->SetLogFile("");
    if (!log) throw EFOpenError("Cannot open file \"" + TargetDir + "vantor.nfo\".");
    const std::string trailer =
        sys::TextForFile("\r\nDateien gespeichert in Verzeichnis:\r\n" + TargetDir + "\r\n");
    log->WriteBuffer(trailer.data(), static_cast<int64_t>(trailer.size()));
    log->Commit();
    SetStep(6, "Programm beenden");
    return true;
  } catch (const std::exception& e) {
    // What was logged so far replaces vantor.nfo, without the trailer.
    try {
      VzUnZipper1->SetLogging(false);
      VzUnZipper1->SetLogFile("");
    } catch (const std::exception&) {
      // The error being reported is the one that ended the step.
    }
    SetStatusText(e.what());
    ShowInfo(this,
             ShortText("Fehler beim entpacken von " + TargetDir + SaveName + "\r" + e.what()));
    btnEndeClick();
    return false;
  }
}

}  // namespace vantor
