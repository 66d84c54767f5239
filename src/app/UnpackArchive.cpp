// The unpacking step of the download job: extract every member of the stored archive into the
// target directory, let the component log into vantor.nfo, then append the trailer that names
// the directory.
#include <fstream>
#include <sstream>

#include "app/vantorMain.h"
#include "common/Messages.h"
#include "platform/sys/FileUtil.h"
#include "unzip/VzUnzper.h"

namespace vantor {

namespace {

// Reads a text file as lines (CR LF, LF or CR end a line), appends lines and writes it back
// through a temporary file, each line ended by CR LF.
void AppendLines(const std::string& path, const std::vector<std::string>& extra) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + path + "\".");
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  lines.insert(lines.end(), extra.begin(), extra.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  sys::WriteFileReplacing(path, std::vector<uint8_t>(out.begin(), out.end()));
}

}  // namespace

bool TfOnline::UnpackArchive() {
  SetStep(5, "Dateien entpacken...");
  const std::string tempDir = sys::TempDirectory();
  AppendBackslash(TargetDir);
  if (!sys::FileExists(TargetDir + SaveName)) {
    ShowMessageHidden("Datei " + TargetDir + SaveName + " nicht gefunden!");
    btnEndeClick();
    return false;
  }
  try {
    SetStatusText("Entpacken...");
    VzUnZipper1->SetBaseDirectory(TargetDir);
    VzUnZipper1->SetFileName(TargetDir + SaveName);
    VzUnZipper1->SetTempDirectory(tempDir);
    VzUnZipper1->SetLogFile(TargetDir + "vantor.nfo");
    VzUnZipper1->SetLogging(true);
    ui::Application().ProcessMessages();
    VzUnZipper1->ExtractByMask("*.*");
    VzUnZipper1->SetLogging(false);
    VzUnZipper1->SetLogFile("");
    AppendLines(TargetDir + "vantor.nfo", {"", "Dateien gespeichert in Verzeichnis:", TargetDir});
    SetStep(6, "Programm beenden");
    return true;
  } catch (const std::exception& e) {
    SetStatusText(e.what());
    ShowInfo(this, ShortText("Fehler beim entpacken von " + TargetDir + SaveName + "\r" + e.what()));
    btnEndeClick();
    return false;
  }
}

}  // namespace vantor
