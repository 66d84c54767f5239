// The settings record of an update run and the first step of every update run: the parameter
// count, the lookup of konf.dat, the derived directories, the edition check, and the report
// routine through which the whole update engine speaks to the user (or stays silent).
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/FileUtil.h"

namespace vantor {

// Settings and intermediate results of one update run.  Reset to all-empty, all-zero,
// all-false at the start of every run.  Directory fields end with the directory separator
// unless they are empty.
struct TKonfig {
  std::string DataDir;             // first line of konf.dat, trimmed, with a separator
  std::string StartDir;            // directory where konf.dat was found
  std::string ProgramDir;          // directory of the program's own file
  std::string CommDir;             // DataDir + "patch" + separator: check file and patches
  std::string PatchFileName;       // word 2 of the chosen check-file line
  std::string CheckFileUrl;        // next address to fetch (no scheme), or the patch's path
  std::string Edition;             // "dqv" or "jw" (lower-cased /v= value)
  std::string CheckFileName;       // "updatex.txt" (dqv) or "updates.txt" (jw)
  std::string SupportCommandLine;  // command line that starts Support.exe
  std::string ReferenceFile;       // word 3 of the chosen line (default "param.exe")
  bool DqvPatch = false;           // the chosen line carries the option "/dqv"
  std::string PatchDigest;         // word 5 of the chosen line (the patch's signed digest)
  bool ShowMessages = false;       // messages and questions are shown (/g=1)
  int32_t DuePatchCount = 0;       // number of due lines in the check file
  std::string OldestDueDate;       // release date of the chosen line as yyyymmdd
  std::string ProxyIP;             // proxypar.txt: ip
  int32_t ProxyPort = 0;           // proxypar.txt: port
  bool ProxyAuth = false;          // proxypar.txt: aut
  std::string ProxyPassword;       // proxypar.txt: pw
  std::string ProxyUser;           // proxypar.txt: user
  bool InternetConnected = false;  // the internet run found a connection at its start
};

// The one settings record of the process.
extern TKonfig Konfig;

// The vendor's download area without scheme: VendorHost() + "/download/" (the command line's
// edition variants switch it to "/download7/" or "/download11/").  Always ends with "/".
extern std::string ServerBase;

// Host (optionally host:port) of the vendor's web server: the environment variable
// VANTOR_VENDOR_HOST when set and not empty, else the build's default.
std::string VendorHost();

enum class TUpdateMode { umInternet, umNetwork };

// Prepares Konfig for an update run.  paramCount is the number of command-line parameters
// (without the program name); editionArg the /v= value as given; showMessagesArg true for
// /g=1.  False: the run ends (any message has been shown).  Throws when konf.dat exists but
// cannot be read or holds no line (the run handler's general error report shows it).
bool LoadUpdateSettings(TUpdateMode mode, const std::string& editionArg, bool showMessagesArg,
                        int paramCount);

// Where the settings load looks for konf.dat and the program's own files.  Both end with the
// directory separator.
struct TSettingsPlaces {
  std::string CurrentDir;
  std::string ProgramDir;
};
// The same as LoadUpdateSettings, with the current and the program directory given (tests).
bool LoadUpdateSettingsAt(TUpdateMode mode, const std::string& editionArg, bool showMessagesArg,
                          int paramCount, const TSettingsPlaces& places);

// The process's current directory and the directory of the program's own file
// (sys::ProgramFile), each with a trailing separator; "" when the system cannot tell the
// program's file.
std::string CurrentDirectory();
std::string ProgramFileDirectory();

// Konfig.Edition is exactly "dqv" or "jw"; otherwise reports and returns false.
bool CheckEdition();
// Internet mode: Konfig.CommDir exists or is created with all missing parents; otherwise
// reports and returns false.
bool PrepareCommDir();
// Network mode: Konfig.CommDir exists and holds the edition's check file; otherwise reports
// and returns false.  Never creates anything.
bool CheckNetworkCommDir();

// The update engine's report: shown (cut to 255 bytes) as an information message over the
// progress window when Konfig.ShowMessages is on; nothing otherwise.
void UpdateMessage(const std::string& text);

// True where the file system ignores the case of names (a Windows build).  The network run
// lower-cases the communication directory only there.
#ifdef _WIN32
inline constexpr bool kFileSystemIgnoresCase = true;
#else
inline constexpr bool kFileSystemIgnoresCase = false;
#endif

// Small file-system questions of the update engine.
using sys::DirectoryExists;
using sys::FileExists;
using sys::RemoveFile;

}  // namespace vantor
