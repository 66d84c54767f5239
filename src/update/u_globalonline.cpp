/*
 * Fills the process-wide Konfig for one update run. After the parameter-count check it resets
 * Konfig, reads the proxy settings in internet mode, looks for konf.dat first in the current
 * directory and then in the program directory, checks the edition, takes the data directory from
 * konf.dat's first line and derives the communication directory. Internet mode creates that
 * directory, while network mode only checks it. Every report goes through UpdateMessage, which
 * stays silent unless Konfig.ShowMessages is set, so that switch is assigned before each check
 * that can report.
 */
#include "update/u_globalonline.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/Messages.h"
#include "platform/sys/AsciiText.h"
#include "platform/sys/Files.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"
#include "update/u_internet.h"
#include "update/u_proxy.h"

#ifndef VANTOR_VENDOR_HOST_DEFAULT
#error "the build defines the vendor host's default"
#endif

namespace vantor {

TKonfig Konfig;
// Initialised during static initialisation, so the environment variable is read once before main,
// and later changes to it do not reach ServerBase.
std::string ServerBase = VendorHost() + "/download/";

std::string VendorHost() {
  const char* value = std::getenv("VANTOR_VENDOR_HOST");
  // A variable that is set but empty counts as unset and falls back to the build's default.
  if (value != nullptr && *value != '\0') return value;
  return VANTOR_VENDOR_HOST_DEFAULT;
}

namespace {

// Line break used inside the message texts.
const char kCr[] = "\r";

std::string UsageText(TUpdateMode mode) {
  if (mode == TUpdateMode::umInternet) {
    return std::string("Internet Update mindestens mit folgenden Parametern aufrufen.") + kCr +
           "/update /v=(dqv/jw) version /g=(0/1) Klammerwerte sind entweder/oder" + kCr +
           "Update wird wegen falscher Parameter abgebrochen.";
  }
  return std::string("Automatisches Netz-Update mindestens mit folgenden Parametern aufrufen.") +
         kCr + "/netz /v=(dqv/jw) version /g=(0/1) Klammerwerte sind entweder/oder" + kCr +
         "Aktualisierung wird wegen falscher Parameter abgebrochen.";
}

// The first line of konf.dat.  An unreadable file or one without any line is an error that
// the run does not handle itself: it goes to the application's general error report.
std::string ReadFirstLine(const std::string& path) {
  std::string contents;
  std::string error;
  // The reader's own error text is passed on inside the exception.
  if (!sys::ReadFile(path, contents, &error))
    throw std::runtime_error("Kann Datei " + path + " nicht lesen: " + error);
  // SplitTextLines drops everything from the first NUL byte on, so a file that starts with NUL has
  // no line.
  const std::vector<std::string> lines = SplitTextLines(sys::TextFromFile(contents));
  if (lines.empty()) throw std::runtime_error("Die Datei " + path + " enthält keine Zeile.");
  return lines.front();
}

}  // namespace

// Paths are UTF-8 here; std::filesystem would read a plain string in the ANSI code page on
// Windows and lose the names it cannot hold.
std::filesystem::path PathOf(const std::string& utf8) {
  // The bytes are reinterpreted as char8_t so the path is built from UTF-8 and not from the ANSI
  // code page.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string CurrentDirectory() {
  // Errors are ignored; on failure current_path returns an empty path, and the result is built
  // from that.
  std::error_code ec;
  const std::u8string current = std::filesystem::current_path(ec).u8string();
  std::string dir(current.begin(), current.end());
  AppendBackslash(dir);
  return dir;
}

std::string ProgramFileDirectory() {
  std::string dir = sys::DirectoryOf(sys::ProgramFile());
  AppendBackslash(dir);
  return dir;
}

void UpdateMessage(const std::string& text) {
  if (!Konfig.ShowMessages) return;
  ShowInfoMain(ShortText(text));
}

bool CheckEdition() {
  // The comparison is case-sensitive; LoadUpdateSettingsAt lower-cases the value first.
  if (Konfig.Edition == "dqv" || Konfig.Edition == "jw") return true;
  UpdateMessage("Falscher Parameter bei Version. >" + Konfig.Edition + "< Update nicht möglich." +
                kCr + "Es sind nur /v=dqv oder /v=jw gestattet!");
  return false;
}

bool PrepareCommDir() {
  if (DirectoryExists(Konfig.CommDir)) return true;
  std::error_code ec;
  std::filesystem::create_directories(PathOf(Konfig.CommDir), ec);
  // Both a clean error code and a fresh existence test must pass before the directory counts as
  // ready.
  if (!ec && DirectoryExists(Konfig.CommDir)) return true;
  UpdateMessage("Kann Kommunikationsverzeichnis >" + Konfig.CommDir + "< nicht anlegen." + kCr +
                "Haben Sie genügend Berechtigungen zum anlegen eines Verzeichnisses?");
  return false;
}

bool LoadUpdateSettings(TUpdateMode mode, const std::string& editionArg, bool showMessagesArg,
                        int paramCount) {
  return LoadUpdateSettingsAt(mode, editionArg, showMessagesArg, paramCount,
                              TSettingsPlaces{CurrentDirectory(), ProgramFileDirectory()});
}

bool LoadUpdateSettingsAt(TUpdateMode mode, const std::string& editionArg, bool showMessagesArg,
                          int paramCount, const TSettingsPlaces& places) {
  // For example, "/update /v=dqv" has only two parameters, so the usage text is shown and the run
  // ends.
  if (paramCount < 3) {
    // The messages switch is taken before this check so that /g=1 shows the usage text.
    Konfig.ShowMessages = showMessagesArg;
    UpdateMessage(UsageText(mode));
    return false;
  }
  // The reset comes after the usage check, so a run that ends there leaves Konfig untouched apart
  // from ShowMessages.
  Konfig = TKonfig{};
  if (mode == TUpdateMode::umInternet) ReadProxySettingsFrom(places.ProgramDir);

  Konfig.StartDir = places.CurrentDir;
  AppendBackslash(Konfig.StartDir);
  // Kept so that the not-found message can name both directories that were searched.
  const std::string firstCandidate = Konfig.StartDir;
  if (!FileExists(Konfig.StartDir + "konf.dat")) {
    Konfig.StartDir = places.ProgramDir;
    AppendBackslash(Konfig.StartDir);
  }
  Konfig.ShowMessages = showMessagesArg;
  Konfig.Edition = sys::LowerAscii(editionArg);
  // The edition is checked before konf.dat is read, so a wrong /v= value is reported even when
  // konf.dat is missing.
  if (!CheckEdition()) return false;

  const std::string konfPath = Konfig.StartDir + "konf.dat";
  if (!FileExists(konfPath)) {
    if (Konfig.ShowMessages) {
      ShowInfoMain(ShortText("Keine konf.dat im Startverzeichnis " + Konfig.StartDir +
                             " und in Verzeichnis" + kCr + firstCandidate + " gefunden!"));
    }
    return false;
  }
  // Not TrimCtl: its cut at 255 characters would break a long data directory.
  Konfig.DataDir = std::string(sys::TrimControls(ReadFirstLine(konfPath)));
  AppendBackslash(Konfig.DataDir);
  // For example, DataDir "D:\Daten\" gives CommDir "D:\Daten\patch\" on Windows.
  Konfig.CommDir = Konfig.DataDir + "patch" + sys::DirectorySeparator();

  const bool commDirReady =
      mode == TUpdateMode::umInternet ? PrepareCommDir() : CheckNetworkCommDir();
  if (!commDirReady) return false;

  // ProgramDir is set only when every earlier step succeeded.
  Konfig.ProgramDir = places.ProgramDir;
  AppendBackslash(Konfig.ProgramDir);
  return true;
}

}  // namespace vantor
