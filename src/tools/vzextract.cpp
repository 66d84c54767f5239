// vzextract: drives the extraction engine alone, as the download job does, for benchmarks
// and diagnosis.
//
//   vzextract [-p password] [-r] ARCHIVE DIR
//
// Extracts every member (mask "*.*") into DIR; -r keeps the members' directories (and
// creates them).  Prints "NAME: reason" on stderr for each member that failed.  Exit code 0
// when every member was extracted, 2 when some member failed, 1 when the archive could not
// be opened or read.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/sys/Paths.h"
#include "unzip/VzNames.h"
#include "unzip/VzUnzper.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vzextract [-p password] [-r] ARCHIVE DIR\n");
  return 1;
}

std::string Absolute(const std::string& path) {
  if (vantor::sys::IsFullPath(path)) return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantor;
  std::string password;
  bool restorePaths = false;
  std::string positional[2];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-p") {
      if (++i >= argc) return Usage();
      password = argv[i];
    } else if (arg == "-r") {
      restorePaths = true;
    } else if (count < 2) {
      positional[count++] = arg;
    } else {
      return Usage();
    }
  }
  if (count != 2) return Usage();

  // Nobody answers requests for segments or disks here: they are declined and the member
  // or the archive fails with its reason.
  TVzUnZipper unzipper;
  unzipper.OnAskOkCancel = [](const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s (declined)\n", caption.c_str(), text.c_str());
    return false;
  };
  int failed = 0;
  unzipper.OnProcessItemFailure = [&](const TVzArchiveItem& item, TVzProcessType, TVzErrorClass,
                                      int) {
    ++failed;
    // Names and reasons never put control characters on the terminal.
    std::fprintf(stderr, "%s: %s\n", VzPrintableName(item.FileName()).c_str(),
                 VzPrintableName(unzipper.LastFailureText()).c_str());
  };
  try {
    unzipper.SetBaseDirectory(positional[1]);
    unzipper.SetFileName(Absolute(positional[0]));
    if (restorePaths)
      unzipper.SetExtractOptions({eoRestorePath, eoCreateDirs});
    else
      unzipper.SetExtractOptions({});
    unzipper.SetPassword(password);
    unzipper.ExtractByMask("*.*");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", VzPrintableName(e.what()).c_str());
    return 1;
  }
  return failed > 0 ? 2 : 0;
}
