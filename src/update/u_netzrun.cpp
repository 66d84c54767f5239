// The network update's check of the communication directory: the check file that an internet
// update left there must be present (the run itself is TfOnline::timer_netzTimer in app/).
#include <string>

#include "common/Messages.h"
#include "platform/sys/AsciiText.h"
#include "update/u_globalonline.h"

namespace vantor {

bool CheckNetworkCommDir() {
  // Where names ignore case the directory is shown in lower case; on a case-sensitive file
  // system lower-casing would name another directory, so the path keeps its case there.
  if (kFileSystemIgnoresCase) Konfig.CommDir = sys::LowerAscii(Konfig.CommDir);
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

}  // namespace vantor
