// The network update's check of the communication directory: the check file that an internet
// update left there must be present (the run itself is TfOnline::timer_netzTimer in app/).
#include <string>

#include "common/Messages.h"
#include "update/u_globalonline.h"

namespace vantor {

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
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

}  // namespace vantor
